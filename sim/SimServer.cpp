/*
 * Runs a group of simulated devices behind consecutive TCP ports, plus an optional
 * pseudo-terminal, on one thread. The server object builds the devices, binds the ports and hands
 * the listeners to a Loop. The Loop then polls, accepts, reads, flushes and ticks until it is told
 * to stop. Index i means the same device in the device, listener, port and paused lists, so those
 * lists must keep equal length and order. A rebooting device is marked by its invalid listener,
 * which a later tick binds again once the device is online.
 */
#include "sim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>

#include "sim/PosixLink.h"
#include "sim/SimLink.h"
#include "sim/TraceReplay.h"

namespace sim {
namespace {

constexpr int32_t kPortAttempts = 32;

// The process (EMFILE) or the system (ENFILE) has no descriptor left for a new connection.
bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// The kernel lacks memory for the new connection.
bool OutOfMemory(int error) {
    return error == ENOBUFS || error == ENOMEM;
}

// A descriptor held back so that a connection over the limit can still be accepted and
// closed at once, instead of staying pending and keeping its listener readable.
UniqueFd OpenReserve() {
    return UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace

// Ten or more trailing digits also get the "-index" suffix, which keeps the conversion to a number
// in range. With base "005.000001" and index 12 the digits "000001" become 13, are padded back to
// "000013" and give "005.000013". A number that outgrows its width gets longer: "A9" with index 1
// gives "A10".
std::string FleetSerialNo(const std::string& base, int32_t index) {
    if (index == 0) {
        return base;
    }
    size_t digits_at = base.size();
    // The cast is needed because isdigit is undefined for negative char values.
    while (digits_at > 0 && std::isdigit(static_cast<unsigned char>(base[digits_at - 1])) != 0) {
        --digits_at;
    }
    const std::string digits = base.substr(digits_at);
    if (digits.empty() || digits.size() > 9) {
        return base + "-" + std::to_string(index);
    }
    std::string number = std::to_string(std::stoll(digits) + index);
    if (number.size() < digits.size()) {
        number.insert(0, digits.size() - number.size(), '0');
    }
    return base.substr(0, digits_at) + number;
}

// Everything the serving thread owns.
class SimServer::Loop {
public:
    // The device pointers are not owned, so the devices must outlive the Loop. If there is a
    // pseudo-terminal, its link belongs to device 0, is the first in the list and stays there for
    // the Loop's whole life, since Close leaves serial links alone.
    Loop(std::vector<SimDevice*> devices, std::vector<UniqueFd> listeners, uint32_t address,
         std::vector<uint16_t> ports, std::optional<Pty> pty, int32_t tick_ms)
        : devices_(std::move(devices)),
          listeners_(std::move(listeners)),
          address_(address),
          ports_(std::move(ports)),
          tick_ms_(tick_ms),
          wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          reserve_(OpenReserve()),
          paused_(listeners_.size(), false) {
        if (pty) {
            serial_held_ = std::move(pty->held_open);
            links_.push_back(
                std::make_unique<SimLink>(std::move(pty->master), *devices_[0], SimLink::kSerial, pty->path));
        }
    }

    bool Valid() const { return wake_.Valid(); }

    // Rebuilds the poll list on every pass as wake-up event, listeners, links, the order that
    // Serve relies on to match results by index. The first tick is due at once. Each later one is
    // set from the end of the pass before it, so a slow pass delays ticks instead of causing a
    // burst of them.
    void Run() {
        uint64_t next_tick = SteadyClockMs();
        while (!stop_.load()) {
            std::vector<pollfd> fds;
            fds.push_back({wake_.Get(), POLLIN, 0});
            for (size_t i = 0; i < listeners_.size(); ++i) {
                // A closed or paused listener keeps its place with no events requested; leaving it
                // out would shift the entries behind it.
                const bool listening = listeners_[i].Valid() && !paused_[i];
                fds.push_back({listeners_[i].Get(), static_cast<short>(listening ? POLLIN : 0), 0});
            }
            // One time serves both WantsWrite and NextDue. With two readings, a pause ending
            // between them would be missed by both, and the piece would wait until the next tick.
            const uint64_t now = SteadyClockMs();
            for (const auto& link : links_) {
                fds.push_back(
                    {link->Fd(), static_cast<short>(POLLIN | (link->WantsWrite(now) ? POLLOUT : 0)), 0});
            }
            uint64_t wake_at = next_tick;
            for (const auto& link : links_) {
                if (const std::optional<uint64_t> due = link->NextDue(now)) {
                    wake_at = std::min(wake_at, *due);
                }
            }
            // With the tick 20 ms away and a frame due in 5 ms the timeout is 5. A time already
            // past gives 0, and the comparison keeps the unsigned subtraction from wrapping.
            const int timeout = wake_at > now ? static_cast<int>(wake_at - now) : 0;
            // An interrupted poll is no failure: the pass goes on, so due frames and ticks are
            // still handled.
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                return;
            }
            Serve(fds);
            const uint64_t after = SteadyClockMs();
            if (after >= next_tick) {
                TickDevices();
                next_tick = after + static_cast<uint64_t>(tick_ms_);
            }
        }
        // Output still waiting is not sent at a stop; the TCP links are only recorded as
        // disconnected, and their descriptors close when the Loop is destroyed.
        for (const auto& link : links_) {
            if (!link->IsSerial()) {
                link->Device().RecordDisconnect(link->Kind(), link->Peer(), "stopped");
            }
        }
    }

    // Called from the stopping thread while Run is working. The flag is set before the event is
    // written, so the woken loop finds it set. The event stays readable until it is read, so a
    // request made just before poll starts still ends the wait.
    void RequestStop() {
        stop_.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof(one));
    }

private:
    // Handles one pass in a fixed order: accept, read, reboot, flush, close. Reboots come after
    // all reads and before the flush, so the other connections of a rebooting device drop before
    // they send more. Links are only marked closed on the way and erased at the end, which keeps
    // indices and references valid throughout.
    void Serve(const std::vector<pollfd>& fds) {
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            // Reading resets the event's counter; otherwise it would stay readable and every poll
            // would return at once.
            [[maybe_unused]] const ssize_t got = read(wake_.Get(), &count, sizeof(count));
        }
        for (size_t i = 0; i < listeners_.size(); ++i) {
            if ((fds[1 + i].revents & POLLIN) != 0) {
                AcceptAll(i);
            }
        }
        // With 3 listeners the first link's entry is 4: one for the wake-up event, then three for
        // the listeners.
        const size_t first_link = 1 + listeners_.size();
        const uint64_t now = SteadyClockMs();
        // Links accepted during this pass have no poll entry yet; they wait for the next one.
        const size_t polled = std::min(links_.size(), fds.size() - first_link);
        for (size_t i = 0; i < polled; ++i) {
            SimLink& link = *links_[i];
            const short events = fds[first_link + i].revents;
            // Hang-ups and errors also go through a read, so bytes that came before the end are
            // still taken. One call reads a single chunk; what is left keeps the descriptor
            // readable for the next pass.
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !link.ReadSome(now)) {
                Close(link, "peer closed");
            }
        }
        for (auto& link : links_) {
            if (link->TakeRebootRequest()) {
                Reboot(*link);
            }
        }
        for (auto& link : links_) {
            // The descriptor is tested again before each step because a read, a reboot or the
            // flush just above may already have closed this link.
            if (link->Fd() >= 0 && !link->Flush(now)) {
                Close(*link, "write failed");
            }
            if (link->Fd() >= 0 && link->ReadyToClose()) {
                Close(*link, std::string(link->CloseReason()));
            }
        }
        std::erase_if(links_, [](const std::unique_ptr<SimLink>& link) { return link->Fd() < 0; });
    }

    // Accepts until AcceptTcp yields no descriptor, so one wake-up takes the whole queue. A device
    // may reset a connection outright or turn it away after the accept; neither becomes a link.
    void AcceptAll(size_t device_index) {
        for (;;) {
            std::string peer;
            int error = 0;
            UniqueFd fd = AcceptTcp(listeners_[device_index].Get(), peer, error);
            if (fd.Valid()) {
                SimDevice& device = *devices_[device_index];
                if (device.RefusesConnection(peer)) {
                    ResetConnection(std::move(fd));
                    continue;
                }
                if (!device.AcceptConnection(SimLink::kTcp, peer)) {
                    continue;  // the descriptor closes here, before any frame
                }
                links_.push_back(std::make_unique<SimLink>(std::move(fd), device, SimLink::kTcp, peer));
                continue;
            }
            // A connection left pending keeps its listener readable: polling it again at once
            // would spin. Close it with the reserve, or leave the listener alone until a
            // descriptor is freed (a link closes) or the next tick.
            if (OutOfDescriptors(error) && RefuseWithReserve(device_index)) {
                continue;
            }
            if (OutOfDescriptors(error) || OutOfMemory(error)) {
                paused_[device_index] = true;
            }
            return;
        }
    }

    // Accepts the pending connection on the reserve descriptor and closes it at once; false
    // when there is no reserve or the accept still fails.
    bool RefuseWithReserve(size_t device_index) {
        if (!reserve_.Valid()) {
            return false;
        }
        // Giving up the reserve frees the one descriptor that the accept below needs.
        reserve_.Reset();
        std::string peer;
        int error = 0;
        UniqueFd fd = AcceptTcp(listeners_[device_index].Get(), peer, error);
        const bool refused = fd.Valid();
        // The connection must close before the reserve is reopened, or at the limit there would be
        // no descriptor left for it.
        fd.Reset();
        reserve_ = OpenReserve();
        if (refused) {
            devices_[device_index]->Record(
                JournalEntry("refused").Add("peer", peer).Add("reason", "descriptor limit"));
        }
        return refused;
    }

    // Lets all listeners be polled again, whatever paused them; one that still cannot accept is
    // paused anew by AcceptAll.
    void ResumeListeners() { std::fill(paused_.begin(), paused_.end(), false); }

    // The link's descriptor is closed at once; the link leaves the list after this pass.
    void Close(SimLink& link, std::string_view reason) {
        // The first test makes a repeated close do nothing, so a disconnect is recorded once. The
        // second keeps the serial line open through reboots and read errors.
        if (link.Fd() < 0 || link.IsSerial()) {
            return;
        }
        link.Device().RecordDisconnect(link.Kind(), link.Peer(), reason);
        link.CloseFd();
        ResumeListeners();  // the freed descriptor may take a pending connection
    }

    // The device went offline: its port closes and its connections drop once the reply left.
    void Reboot(SimLink& trigger) {
        SimDevice& device = trigger.Device();
        const size_t index = IndexOf(device);
        // The invalid listener is also the sign by which TickDevices knows that this port has to
        // be opened again.
        listeners_[index].Reset();
        for (auto& link : links_) {
            if (&link->Device() != &device || link->IsSerial()) {
                continue;
            }
            if (link.get() == &trigger) {
                // The link that asked for the reboot may still have replies waiting, so it closes
                // only when they are out; the others close now.
                link->CloseWhenFlushed("reboot");
            } else {
                Close(*link, "reboot");
            }
        }
    }

    // Moves each device on in time, then reopens the port of one that is back online. It binds the
    // port noted at start, even where that was picked freely, so clients find the device at the
    // same address. A failed bind leaves the listener invalid and is tried again at the next tick.
    void TickDevices() {
        ResumeListeners();  // descriptors may have been freed elsewhere meanwhile
        for (size_t i = 0; i < devices_.size(); ++i) {
            devices_[i]->Tick();
            if (!listeners_[i].Valid() && devices_[i]->IsOnline()) {
                uint16_t bound = 0;
                std::string error;
                listeners_[i] = ListenTcp(address_, ports_[i], bound, error);
                if (listeners_[i].Valid()) {
                    devices_[i]->Record(JournalEntry("listen").Add(
                        "address", Ipv4Text(address_) + ":" + std::to_string(ports_[i])));
                } else {
                    devices_[i]->Record(JournalEntry("listen_failed").Add("error", error));
                }
            }
        }
    }

    // The device must be in the list, which holds for every link because links are made from its
    // entries.
    size_t IndexOf(const SimDevice& device) const {
        return static_cast<size_t>(std::find(devices_.begin(), devices_.end(), &device) - devices_.begin());
    }

    std::vector<SimDevice*> devices_;
    std::vector<UniqueFd> listeners_;  // invalid while the device reboots
    uint32_t address_;
    std::vector<uint16_t> ports_;
    int32_t tick_ms_;
    UniqueFd wake_;
    UniqueFd reserve_;          // invalid while spent, or when it could not be taken back
    std::vector<bool> paused_;  // per listener: out of descriptors, not polled for now
    UniqueFd serial_held_;
    std::vector<std::unique_ptr<SimLink>> links_;  // new links join at the end
    // Atomic because RequestStop sets it from another thread while Run reads it.
    std::atomic<bool> stop_{false};
};

// Builds at least one device, whatever count is asked for. The order sets precedence: the serial
// number is counted up first, the mix is applied over it, and the random freedoms are drawn last
// over both. Recordings go to the first devices by index, and the rest have none.
SimServer::SimServer(ServerOptions options, Journal& journal) : options_(std::move(options)) {
    for (int32_t i = 0; i < std::max(options_.devices, 1); ++i) {
        DeviceOptions device = options_.device;
        device.serial_no = FleetSerialNo(options_.device.serial_no, i);
        options_.mix.Apply(i, device);
        if (options_.random_seed) {
            PickFreedoms(*options_.random_seed, i, options_.random_bounds, device);
        }
        devices_.push_back(std::make_unique<SimDevice>(i, std::move(device), journal, options_.device_clock));
        if (static_cast<size_t>(i) < options_.replay.size()) {
            devices_.back()->SetReplay(
                std::make_unique<TraceReplay>(options_.replay[static_cast<size_t>(i)]));
        }
    }
}

SimServer::~SimServer() {
    Stop();
}

// Needs a successful Start, which sets the host text and the ports.
std::string SimServer::ListenAddress(int32_t index) const {
    return host_text_ + ":" + std::to_string(Port(index));
}

// Sets everything up before the thread starts, so each failure can be returned with its reason and
// the first journal entries are written before the loop touches a device.
bool SimServer::Start(std::string& error) {
    if (loop_) {
        error = "already started";
        return false;
    }
    const std::optional<uint32_t> address = ResolveIpv4(options_.host);
    if (!address) {
        error = "cannot resolve host '" + options_.host + "'";
        return false;
    }
    host_address_ = *address;
    host_text_ = Ipv4Text(host_address_);
    std::vector<UniqueFd> listeners;
    if (!BindFleet(listeners, error)) {
        return false;
    }
    std::optional<Pty> pty;
    if (options_.serial_pty) {
        pty = OpenPty(error);
        if (!pty) {
            return false;
        }
        serial_path_ = pty->path;
    }
    std::vector<SimDevice*> devices;
    for (const auto& device : devices_) {
        devices.push_back(device.get());
    }
    loop_ = std::make_unique<Loop>(std::move(devices), std::move(listeners), host_address_, ports_,
                                   std::move(pty), options_.tick_ms);
    if (!loop_->Valid()) {
        loop_.reset();
        error = "cannot create the wake-up event";
        return false;
    }
    for (const auto& device : devices_) {
        device->Record(JournalEntry("listen")
                           .Add("address", ListenAddress(device->Index()))
                           .Add("serial_no", device->SerialNo()));
    }
    if (!serial_path_.empty()) {
        devices_[0]->Record(JournalEntry("listen").Add("serial_line", serial_path_));
    }
    thread_ = std::thread([this] { loop_->Run(); });
    return true;
}

// Fills the listeners and ports with one entry per device, or leaves both empty on failure. Each
// attempt starts by dropping the listeners of the one before, which frees their ports. If three
// devices get 40000 first and 40001 is taken, the whole run is given up and a new first port is
// picked.
bool SimServer::BindFleet(std::vector<UniqueFd>& listeners, std::string& error) {
    const auto count = static_cast<int32_t>(devices_.size());
    // With port 0 the first port is free by choice and the next ones by luck: try a few runs.
    const int32_t attempts = options_.port == 0 ? kPortAttempts : 1;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        listeners.clear();
        ports_.clear();
        uint16_t first = 0;
        UniqueFd fd = ListenTcp(host_address_, options_.port, first, error);
        if (!fd.Valid()) {
            return false;
        }
        listeners.push_back(std::move(fd));
        ports_.push_back(first);
        for (int32_t i = 1; i < count; ++i) {
            // Computed in 32 bits so that a sum past 65535 is seen instead of wrapping to a low
            // port.
            const int32_t port = first + i;
            uint16_t bound = 0;
            if (port > UINT16_MAX) {
                error = "no room for " + std::to_string(count) + " consecutive ports from " +
                        std::to_string(first);
                break;
            }
            fd = ListenTcp(host_address_, static_cast<uint16_t>(port), bound, error);
            if (!fd.Valid()) {
                break;
            }
            listeners.push_back(std::move(fd));
            ports_.push_back(bound);
        }
        if (static_cast<int32_t>(listeners.size()) == count) {
            // An earlier attempt may have left its reason here.
            error.clear();
            return true;
        }
    }
    listeners.clear();
    ports_.clear();
    return false;
}

// Does nothing when no loop exists, so the destructor may call it after an explicit stop. The
// thread must be joined before the loop is destroyed, because it runs on the loop's members.
void SimServer::Stop() {
    if (!loop_) {
        return;
    }
    loop_->RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
    loop_.reset();
}

}  // namespace sim
