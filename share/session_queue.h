// A client's requests waiting in order of arrival, and its reading held back while it is far
// ahead of its answers: stopped once more than the limit wait, resumed once half the limit or
// fewer do. A port's session derives from it and adds what its protocol keeps.
#pragma once

#include <cstddef>
#include <deque>

namespace share {

template <typename Item, std::size_t limit>
struct SessionQueue {
    std::deque<Item> waiting;
    bool paused = false;

    // After new requests were taken in and those needing no bus answered.
    template <typename Clients>
    void pauseWhenFarAhead(int client, Clients& clients) {
        if (paused || waiting.size() <= limit) return;
        paused = true;
        clients.setReading(client, false);
    }
    // After answers went out.
    template <typename Clients>
    void resumeWhenCaughtUp(int client, Clients& clients) {
        if (!paused || waiting.size() > limit / 2) return;
        paused = false;
        clients.setReading(client, true);
    }
};

}  // namespace share
