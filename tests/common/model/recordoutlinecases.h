#pragma once

// Rows with one column "json": texts the outline reader takes, with members
// of every stored type where the summary looks, and texts it refuses.
void addOddMemberCases();
void addRefusedCases();
