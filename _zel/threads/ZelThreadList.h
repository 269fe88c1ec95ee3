#pragma once

#include "_zel/threads/ZelMutex.h"
#include "_zel/threads/ZelObjectList.h"

class ZelThread;

// Process-wide registry of started threads, created on first use (also when two threads reach
// it at once) and kept until the process ends. Lock GetThreadListMutex around every use. The
// list is marked owning, but nothing empties it: the registry never deletes a thread.
ZelObjectList<ZelThread, 16>& GetThreadList();
ZelMutex& GetThreadListMutex();
