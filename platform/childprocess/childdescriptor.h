#pragma once

class QProcess;

namespace corvel {

// Makes the descriptor this process's descriptor `target`, open across its
// exec. Safe between fork and exec: no allocation, no lock.
bool handDown(int descriptor, int target);

// Makes the descriptor the child's descriptor `target`, open across its exec,
// at the process's next start (a child that cannot have it ends with 127
// before it runs). The caller keeps its own descriptor, closed on exec, until
// the start is done; clear the process's child modifier afterwards.
void handDescriptorToChild(QProcess &process, int descriptor, int target);

} // namespace corvel
