#include "_zel/threads/ZelThreadList.h"

#include "_zel/threads/ZelThread.h"

namespace {

struct ThreadRegistry {
    ThreadRegistry() { mutex.Create("ZelThreadListMutex"); }

    ZelObjectList<ZelThread, 16> threads{true};
    ZelMutex mutex;
};

// Never destroyed: an owning list torn down at exit would delete threads it does not own.
ThreadRegistry& Registry() {
    static ThreadRegistry* const registry = new ThreadRegistry();
    return *registry;
}

}  // namespace

ZelObjectList<ZelThread, 16>& GetThreadList() {
    return Registry().threads;
}

ZelMutex& GetThreadListMutex() {
    return Registry().mutex;
}
