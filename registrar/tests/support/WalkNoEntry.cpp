// A library for kvt's walk that exports no registration entry.
extern "C" __attribute__((visibility("default"))) int WalkNoEntryAnswer() { return 42; }
