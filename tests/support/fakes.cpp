// The fakes of the in-process tests.
#include "tests/support/fakes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/state.h"

namespace fakes {

// Runs the program against in-memory devices that share one virtual clock, so a test scripts keys
// and reads back tones, files and wire traffic without real waiting. Sent bytes go from the serial
// line to a port endpoint, whose rig model may answer; the answer sits in a time-stamped queue
// until its bytes are due. Time moves on when the program waits, jumping to the next key, byte or
// event, or when closing a port drains its output. Once nothing more can happen, the wait throws
// ScriptEnded and runUntilIdle catches it. A FakeStation must exist first, because its constructor
// installs the devices.
std::string key(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

// ---- keyboard

void ScriptedKeyboard::type(const std::string& text) {
    for (char c : text) keys_.emplace_back(readyAt_, std::string(1, c));
}

void ScriptedKeyboard::press(const std::string& keyText) {
    keys_.emplace_back(readyAt_, keyText);
}

void ScriptedKeyboard::after(double seconds) {
    // The pause counts from the last queued key, or from the present if the queue is empty and
    // readyAt_ lies in the past. With nothing queued, readyAt_ 0 and the clock at 5, after(2)
    // makes the next key ready at 7.
    const double last = keys_.empty() ? std::max(readyAt_, clock_.now) : keys_.back().first;
    readyAt_ = last + seconds;
}

std::string ScriptedKeyboard::readKey() {
    // Only the front key is looked at, so keys come out in script order; an empty string means
    // none is ready yet.
    if (keys_.empty() || keys_.front().first > clock_.now) return {};
    std::string k = keys_.front().second;
    keys_.pop_front();
    // waitUntil measures the idle limit from this moment.
    lastTaken_ = clock_.now;
    if (onTake) onTake(k);
    return k;
}

std::optional<double> ScriptedKeyboard::nextKeyTime() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front().first;
}

// ---- speaker

void RecordingSpeaker::play(int frequencyHz, double lengthSeconds, double delaySeconds) {
    // The time stored is when the tone starts, not when play was called.
    tones.push_back({frequencyHz, lengthSeconds, clock_.now + delaySeconds});
}

int RecordingSpeaker::count(int frequencyHz) const {
    return static_cast<int>(std::count_if(tones.begin(), tones.end(), [&](const ToneRecord& t) {
        return t.frequencyHz == frequencyHz;
    }));
}

// ---- files

std::vector<std::uint8_t> MemoryFiles::readFile(const std::string& name, std::size_t maxBytes) {
    if (onRead) onRead(name);
    auto failure = readFailures_.find(name);
    // A scripted failure comes before the lookup, so it strikes even for a file that does not
    // exist. Each one uses up a count, and reads work normally once the count reaches 0.
    if (failure != readFailures_.end() && failure->second.second > 0) {
        --failure->second.second;
        console::raise(failure->second.first, name);
    }
    auto found = files_.find(name);
    if (found == files_.end()) console::raise(console::Condition::fileNotFound, name);
    // A file of exactly maxBytes still passes; a larger one is refused, not cut short.
    if (found->second.size() > maxBytes) console::raise(console::Condition::badFileMode, name);
    return found->second;
}

void MemoryFiles::writeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    if (onWrite) onWrite(name);
    auto failure = writeFailures_.find(name);
    // A failed write leaves the old content in place and is not counted in writes_.
    if (failure != writeFailures_.end() && failure->second.second > 0) {
        --failure->second.second;
        console::raise(failure->second.first, name);
    }
    files_[name] = Bytes(bytes.begin(), bytes.end());
    ++writes_[name];
}

void MemoryFiles::put(const std::string& name, const std::string& content) {
    // Goes straight into the store, so test setup triggers no hook or scripted failure and does
    // not count as a write.
    files_[name] = Bytes(content.begin(), content.end());
}

std::optional<std::string> MemoryFiles::get(const std::string& name) const {
    auto found = files_.find(name);
    if (found == files_.end()) return std::nullopt;
    return std::string(found->second.begin(), found->second.end());
}

void MemoryFiles::failReads(const std::string& name, console::Condition condition, int times) {
    readFailures_[name] = {condition, times};
}

void MemoryFiles::failWrites(const std::string& name, console::Condition condition, int times) {
    writeFailures_[name] = {condition, times};
}

int MemoryFiles::writes(const std::string& name) const {
    auto found = writes_.find(name);
    return found == writes_.end() ? 0 : found->second;
}

// ---- serial ports

double PortEndpoint::now() const {
    return clock_.now;
}

void PortEndpoint::write(std::span<const std::uint8_t> bytes) {
    writes.push_back({now(), Bytes(bytes.begin(), bytes.end())});
    // Bytes queue behind those still going out. With sendFreeAt 2.0, the clock at 1.5 and 0.01 s
    // per byte, six bytes leave by 2.06, though the record above says 1.5.
    double t = std::max(sendFreeAt, now());
    for (std::size_t i = 0; i < bytes.size(); ++i) t += byteSeconds;
    sendFreeAt = t;
    onBytes(bytes, t + oneWayDelay);
}

void PortEndpoint::closed() {
    // Models a close that blocks until the last byte has left, by moving the clock itself.
    if (closeWaitsForOutput) clock_.now = std::max(clock_.now, sendFreeAt);
}

void PortEndpoint::deliver(const Bytes& bytes, double at, bool lineErrorOnFirst) {
    // A delivery starts only after the previous one has left the line, so two replies never
    // interleave. Each byte is stamped with the time its transmission ends.
    double t = std::max(at + oneWayDelay, lineFreeAt);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        t += byteSeconds;
        inFlight.emplace_back(t, console::ReceivedByte{bytes[i], lineErrorOnFirst && i == 0});
    }
    lineFreeAt = t;
    // Only the latest deliveries can still be on the wire.
    if (talking.size() >= 64) talking.erase(talking.begin(), talking.end() - 32);
    // Remembers when the line was busy, for collide to test against; an empty delivery occupies no
    // time.
    if (!bytes.empty())
        talking.emplace_back(std::max(at, t - static_cast<double>(bytes.size()) * byteSeconds), t);
    // Readers stop at the first byte not yet due, so the queue must stay in time order. The stable
    // sort keeps bytes with equal times in the order they were added.
    std::stable_sort(inFlight.begin(), inFlight.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

Bytes PortEndpoint::written() const {
    Bytes all;
    for (const SentWrite& w : writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
}

// The program's bytes on the wire from `start` to `end` met bytes of the rig's: what the rig had
// still to send is cut off and its jammer goes out in their place.
bool RigEndpoint::collide(double start, double end) {
    if (!collisions) return false;
    // Both comparisons are strict, so windows that merely touch do not collide: with the rig
    // talking from 1.00 to 1.05, a frame starting at 1.05 passes and one starting at 1.04
    // collides.
    const bool met = std::any_of(talking.begin(), talking.end(), [&](const auto& window) {
        return window.first < end && window.second > start;
    });
    if (!met) return false;
    ++collisionCount;
    // Bytes that had fully arrived by `start` stay readable.
    std::erase_if(inFlight, [start](const auto& entry) { return entry.first > start; });
    talking.clear();
    // Without this the jammer would wait behind the bytes just cut off.
    lineFreeAt = start;
    rig.lineNoise();
    deliver(Bytes(3, civ::jammer), start);
    return true;
}

void RigEndpoint::onBytes(std::span<const std::uint8_t> bytes, double lastArrival) {
    // lastArrival is the end of the last byte, so taking off the frame's length gives its start. A
    // collided frame is neither echoed nor shown to the rig model.
    if (collide(lastArrival - static_cast<double>(bytes.size()) * byteSeconds, lastArrival)) return;
    if (rig.options.echo) {
        // On the one-wire bus the controller hears its own bytes as they go out.
        double t = lastArrival - static_cast<double>(bytes.size()) * byteSeconds;
        // Echo bytes enter the queue directly, not through deliver, so they do not mark the rig as
        // talking and cannot cause a collision.
        for (std::uint8_t b : bytes) {
            t += byteSeconds;
            inFlight.emplace_back(t + oneWayDelay, console::ReceivedByte{b, false});
        }
        std::stable_sort(inFlight.begin(), inFlight.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const Bytes reply = rig.receive(bytes);
    if (!reply.empty()) {
        // A break asked of the model itself counts as well as the endpoint's own switch.
        const bool lineError = rig.takeLineError() || lineErrorOnNextReply;
        deliver(reply, lastArrival + rig.options.replyDelaySeconds, lineError);
        // Cleared only once a reply has gone out, so the switch survives frames that get no
        // answer.
        lineErrorOnNextReply = false;
    }
}

FakeSerialLine::FakeSerialLine(PortEndpoint& endpoint, int portNumber)
    : endpoint_(endpoint), name_("COM" + std::to_string(portNumber)) {
    // Bytes that arrived before the port was opened are gone.
    auto& q = endpoint_.inFlight;
    while (!q.empty() && q.front().first <= endpoint_.now()) q.pop_front();
}

FakeSerialLine::~FakeSerialLine() {
    endpoint_.closed();
}

// Moves the bytes due by now into the buffer. take reads only that buffer, so bytes stay invisible
// to it until update has run.
void FakeSerialLine::update() {
    if (endpoint_.vanished) console::raise(console::Condition::deviceIoError, name_);
    auto& q = endpoint_.inFlight;
    while (!q.empty() && q.front().first <= endpoint_.now()) {
        buffer_.push(q.front().second);
        q.pop_front();
    }
}

std::vector<std::uint8_t> FakeSerialLine::take(std::size_t n) {
    return buffer_.take(n, name_.c_str());
}

void FakeSerialLine::send(std::span<const std::uint8_t> bytes) {
    if (endpoint_.vanished) console::raise(console::Condition::deviceIoError, name_);
    // Needs both a condition and a remaining count; a failed send puts nothing on the wire.
    if (endpoint_.failSend && endpoint_.failSendTimes > 0) {
        --endpoint_.failSendTimes;
        console::raise(*endpoint_.failSend, name_);
    }
    endpoint_.write(bytes);
}

void FakeSerialLine::setControlLines(bool dtr, bool rts) {
    if (endpoint_.vanished) console::raise(console::Condition::deviceIoError, name_);
    endpoint_.controlLines.push_back({endpoint_.now(), dtr, rts});
}

std::unique_ptr<console::SerialLine> FakeSerialPorts::open(int portNumber,
                                                           const console::LineSetup& setup) {
    // Noted before the port is checked, so failed attempts are recorded too.
    opens.push_back(portNumber);
    setups.push_back(setup);
    auto found = endpoints.find(portNumber);
    if (found == endpoints.end() || found->second->missing || found->second->vanished)
        console::raise(console::Condition::deviceUnavailable, "COM" + std::to_string(portNumber));
    return std::make_unique<FakeSerialLine>(*found->second, portNumber);
}

std::optional<double> FakeSerialPorts::nextArrival(double after) const {
    std::optional<double> next;
    for (const auto& [number, endpoint] : endpoints)
        for (const auto& [t, byte] : endpoint->inFlight)
            if (t > after) {
                // Each queue is sorted, so its first byte later than `after` is its earliest and
                // the search can move to the next port.
                if (!next || t < *next) next = t;
                break;
            }
    return next;
}

// ---- clock

console::LocalTime VirtualClock::localTime() {
    console::LocalTime t = start;
    const double total = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0 + now;
    // The small addition stops a product a hair under a whole hundredth from being floored one too
    // low. Starting at 23:59:59.50 with 1.25 s elapsed gives 8640075 hundredths: one day and 75
    // left, so 00:00:00.75 on the next day.
    const long centis = static_cast<long>(std::floor(total * 100 + 1e-6));
    const long days = centis / 8640000;
    long rest = centis % 8640000;
    t.day += static_cast<int>(days);
    t.hour = static_cast<int>(rest / 360000);
    rest %= 360000;
    t.minute = static_cast<int>(rest / 6000);
    rest %= 6000;
    t.second = static_cast<int>(rest / 100);
    t.hundredths = static_cast<int>(rest % 100);
    return t;
}

void VirtualClock::waitUntil(double deadline) {
    ++waits;
    // Runs before the next event is sought, so keys or bytes it adds can still shorten this wait.
    if (onWait) onWait();
    double next = deadline;
    if (keyboard) {
        // Like a real wait, only what arrives later wakes it: keys already waiting do not.
        if (auto k = keyboard->nextKeyTime(); k && *k > now) next = std::min(next, *k);
    }
    if (ports) {
        if (auto a = ports->nextArrival(now)) next = std::min(next, *a);
    }
    if (nextEvent) {
        if (auto e = nextEvent(now)) next = std::min(next, *e);
    }
    const bool scriptDone = !keyboard || keyboard->exhausted();
    // With every key taken, the run ends when nothing lies ahead or the next event is more than
    // idleLimit after the last key. This stops a program that polls forever.
    if (scriptDone && (std::isinf(next) || next - keyboard->lastKeyTakenAt() > idleLimit))
        throw ScriptEnded{};
    // Reached when keys are ready but untaken and no later event exists: nothing could end the
    // wait.
    if (std::isinf(next)) throw ScriptEnded{};
    // A deadline already past must not turn the clock back.
    now = std::max(now, next);
}

// ---- station

FakeStation::FakeStation() {
    // Clears what an earlier test left in the program's shared state.
    shell::resetSharedState();
    clock.keyboard = &keyboard;
    clock.ports = &ports;
    console::Devices& d = console::devices();
    d.screen = &screen;
    d.keyboard = &keyboard;
    d.speaker = &speaker;
    d.clock = &clock;
    d.files = &files;
    d.serial = &ports;
}

FakeStation::~FakeStation() {
    shell::resetSharedState();
    // The device table holds pointers to this station's members, so it is emptied before they are
    // destroyed.
    console::devices() = console::Devices{};
}

RigEndpoint& FakeStation::rigOn(int portNumber) {
    auto& slot = ports.endpoints[portNumber];
    if (!slot) slot = std::make_shared<RigEndpoint>(clock);
    // The first call creates the rig and later calls return the same one. If the port holds
    // another kind of endpoint, the cast throws std::bad_cast.
    return dynamic_cast<RigEndpoint&>(*slot);
}

TerminalEndpoint& FakeStation::terminalOn(int portNumber) {
    auto& slot = ports.endpoints[portNumber];
    if (!slot) slot = std::make_shared<TerminalEndpoint>(clock);
    return dynamic_cast<TerminalEndpoint&>(*slot);
}

std::string screenImage(char glyph, std::uint8_t attr, int n) {
    std::string image;
    image += static_cast<char>(0xFD);
    // The explicit length is needed because the text contains zero bytes, which would otherwise
    // end it early.
    image += std::string("\x00\xB8\x00\x00", 4);
    // The length goes low byte first: 4000 is written as A0 0F. It counts bytes, so glyph and
    // attribute pairs fill half as many cells.
    image += static_cast<char>(n & 0xFF);
    image += static_cast<char>((n >> 8) & 0xFF);
    for (int i = 0; i < n; ++i) image += (i % 2 == 0) ? glyph : static_cast<char>(attr);
    return image;
}

void FakeStation::writeStationFiles(const std::string& settingsLine) {
    files.put("RIGDX.PIF", settingsLine);
    files.put("SC1CRDX.SCR", screenImage('T', 0x1F));
    files.put("SC2CRDX.SCR", screenImage('W', 0x1E));
    files.put("SC1MRDX.SCR", screenImage('t', 0x07));
    files.put("SC2MRDX.SCR", screenImage('w', 0x07));
    files.put("RIGDX.DIR", " 0 \r\n");
    // Port 1 must have an endpoint, or opening it raises deviceUnavailable.
    rigOn(1);
}

// The end of the script unwinds `body` from inside its wait, so its remaining statements do not
// run. Other exceptions pass through to the test.
void FakeStation::runUntilIdle(const std::function<void()>& body) {
    try {
        body();
    } catch (const ScriptEnded&) {
    }
}

std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= console::rows; ++r) rows.push_back(console::rowText(r));
    return rows;
}

}  // namespace fakes
