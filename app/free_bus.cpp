// One free-bus task for the link, taking the program's tasks in turn.
#include "app/free_bus.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "link/rig_link.h"

namespace app {
namespace {

struct Task {
    int id;
    std::function<bool()> work;
};

struct Rotation {
    std::vector<Task> tasks;
    std::size_t next = 0;
    int nextId = 1;
};

Rotation& rotation() {
    static Rotation r;
    return r;
}

// The first task from the one after the last served that uses the bus has its turn.
bool runInTurn() {
    Rotation& r = rotation();
    const std::size_t count = r.tasks.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (r.next + i) % count;
        // A task may remove tasks: run a copy.
        const std::function<bool()> work = r.tasks[at].work;
        if (work()) {
            r.next = r.tasks.empty() ? 0 : (at + 1) % r.tasks.size();
            return true;
        }
        if (r.tasks.size() != count) return false;
    }
    return false;
}

}  // namespace

int addFreeBusTask(std::function<bool()> task) {
    Rotation& r = rotation();
    r.tasks.push_back({r.nextId, std::move(task)});
    if (r.tasks.size() == 1) riglink::setFreeBusTask(runInTurn);
    return r.nextId++;
}

void removeFreeBusTask(int id) {
    Rotation& r = rotation();
    std::erase_if(r.tasks, [id](const Task& t) { return t.id == id; });
    r.next = 0;
    if (r.tasks.empty()) riglink::setFreeBusTask(nullptr);
}

}  // namespace app
