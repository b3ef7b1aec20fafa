// Empty: the target exists only to compile the shared precompiled header.
