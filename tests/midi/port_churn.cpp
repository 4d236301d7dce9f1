// A program whose JACK MIDI ports come and go, for the port tests: other
// programs' ports appear and vanish while ours are opened. It runs as a
// process of its own, with one client coming or going at a time, as real
// programs do; a test process whose threads did it would crash libjack.
//
//   port_churn <client prefix> <count>
// keeps <count> clients "<prefix>A", "<prefix>B", ... each with a virtual
// MIDI input "sink", closes and reopens them in turn, prints "ready" once all
// are up, and ends when its standard input closes.
//
//   port_churn --sink <client>
// opens client <client> with a virtual MIDI input "sink", prints
// "ready <ns>" once it is active (<ns>: CLOCK_MONOTONIC, the port layer's
// time base), then one line of hex for each MIDI message it receives, and
// ends, closing its client, when its standard input closes: a synthesizer
// that quits and comes back under the same name.
//
//   port_churn --sink-frames <client>
// as --sink, each line ending with " @<frame> <us>": the server's frame
// time at which the message reached the port, and JACK's clock when the
// cycle that brought it ran. A dummy server that falls behind on a busy
// machine lets its frames drift from the clock; the two tell when.
//
//   port_churn --source <client>
// opens client <client> with a virtual MIDI output "source", prints
// "ready <ns>" once it is active, then sends each line of hex read from its
// standard input as one message, and ends when its standard input closes:
// a keyboard in a program of its own.
//
// Each client lives in a child process of its own. libjack can hang for
// good in a client's close (it cancels the client's notification thread,
// which may hold a lock of libjack's at that moment), and a churn that hangs
// holds up the server and every test beside it; a child whose close does not
// end within a second is killed, and the server lets go of its client as of
// any program that died.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A client with one MIDI input port and no process callback: the MIDI
// library's own clients unregister a port while their process thread may
// still use it, which crashed this program now and then on a busy machine.
class Sink
{
public:
    explicit Sink(const std::string &client)
    {
        m_client = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            throw std::runtime_error("the server did not open client " + client);
        if (!jack_port_register(m_client, "sink", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0)
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            throw std::runtime_error("the server did not make the port of " + client);
        }
    }
    ~Sink() { jack_client_close(m_client); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

private:
    jack_client_t *m_client = nullptr;
};

void quiet(const char *) {}

// A busy server now and then turns a client away (its answer times out);
// a real program tries again, and so does this one, for up to a second.
template <class Client, class... Args>
std::unique_ptr<Client> openTrying(const std::string &client, Args... args)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return std::make_unique<Client>(client, args...);
        } catch (const std::runtime_error &e) {
            if (attempt == 50)
                throw;
            std::fprintf(stderr, "port_churn: %s (trying again)\n", e.what());
            usleep(20000);
        }
    }
}

bool inputClosed()
{
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0)
        return false;
    char byte;
    return read(STDIN_FILENO, &byte, 1) <= 0;
}

volatile sig_atomic_t g_closing = 0;

void onTerminate(int)
{
    g_closing = 1;
}

// A child process that holds the client until told to close it; its pid
// once the client is up. The child goes with this program, and one whose
// open hangs (libjack waits for the server without a limit) is killed.
pid_t startSink(const std::string &client)
{
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("no pipe for client " + client);
    // Held back until the child waits for it: a SIGTERM that came between
    // its look at g_closing and its wait would go unseen.
    sigset_t terminate;
    sigset_t before;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_BLOCK, &terminate, &before);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        throw std::runtime_error("no process for client " + client);
    }
    if (pid == 0) {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigaction(SIGTERM, &action, nullptr);
        std::unique_ptr<Sink> sink;
        try {
            sink = openTrying<Sink>(client);
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "port_churn: %s\n", e.what());
            _exit(1);
        }
        const char up = 'r';
        if (write(ready[1], &up, 1) != 1)
            _exit(1);
        close(ready[1]);
        while (!g_closing)
            sigsuspend(&before);
        sink.reset();
        _exit(0);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(ready[1]);
    // Well beyond the second of tries the child makes.
    pollfd readable{ready[0], POLLIN, 0};
    char up = 0;
    const ssize_t got = poll(&readable, 1, 10000) == 1 ? read(ready[0], &up, 1) : 0;
    close(ready[0]);
    if (got != 1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("the server did not open client " + client);
    }
    return pid;
}

// Closes the child's client, or kills the child whose close hangs.
void stopSink(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            std::fprintf(stderr, "port_churn: a client's close hangs; its process is killed\n");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A client with one MIDI input whose messages its process callback hands,
// each with its length first, to the main thread through a ring buffer.
class RecordingSink
{
public:
    RecordingSink(const std::string &client, bool frames)
        : m_buffer(jack_ringbuffer_create(1 << 16))
        , m_frames(frames)
    {
        m_client = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            throw std::runtime_error("the server did not open client " + client);
        m_port = jack_port_register(m_client, "sink", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!m_port || jack_set_process_callback(m_client, &RecordingSink::process, this) != 0
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            throw std::runtime_error("the server did not make the port of " + client);
        }
    }
    ~RecordingSink()
    {
        jack_client_close(m_client);
        jack_ringbuffer_free(m_buffer);
    }
    RecordingSink(const RecordingSink &) = delete;
    RecordingSink &operator=(const RecordingSink &) = delete;

    void printReceived()
    {
        unsigned char length;
        // A message only once the process callback has written all of it.
        while (jack_ringbuffer_peek(m_buffer, reinterpret_cast<char *>(&length), 1) == 1
               && jack_ringbuffer_read_space(m_buffer) >= length + 1 + sizeof(jack_nframes_t) + sizeof(jack_time_t)) {
            jack_ringbuffer_read_advance(m_buffer, 1);
            unsigned char bytes[255];
            jack_ringbuffer_read(m_buffer, reinterpret_cast<char *>(bytes), length);
            jack_nframes_t frame = 0;
            jack_ringbuffer_read(m_buffer, reinterpret_cast<char *>(&frame), sizeof frame);
            jack_time_t usecs = 0;
            jack_ringbuffer_read(m_buffer, reinterpret_cast<char *>(&usecs), sizeof usecs);
            for (unsigned i = 0; i < length; ++i)
                std::printf(i == 0 ? "%02x" : " %02x", bytes[i]);
            if (m_frames)
                std::printf(" @%u %llu", static_cast<unsigned>(frame), static_cast<unsigned long long>(usecs));
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *sink = static_cast<RecordingSink *>(self);
        void *events = jack_port_get_buffer(sink->m_port, frames);
        const std::uint32_t count = jack_midi_get_event_count(events);
        const jack_time_t usecs = jack_get_time();
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, events, i) != 0 || event.size == 0 || event.size > 255
                || jack_ringbuffer_write_space(sink->m_buffer) < event.size + 1 + sizeof(jack_nframes_t) + sizeof(jack_time_t))
                continue;
            const unsigned char length = static_cast<unsigned char>(event.size);
            const jack_nframes_t frame = jack_last_frame_time(sink->m_client) + event.time;
            jack_ringbuffer_write(sink->m_buffer, reinterpret_cast<const char *>(&length), 1);
            jack_ringbuffer_write(sink->m_buffer, reinterpret_cast<const char *>(event.buffer), event.size);
            jack_ringbuffer_write(sink->m_buffer, reinterpret_cast<const char *>(&frame), sizeof frame);
            jack_ringbuffer_write(sink->m_buffer, reinterpret_cast<const char *>(&usecs), sizeof usecs);
        }
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    jack_ringbuffer_t *m_buffer;
    const bool m_frames;
};

// A client with one MIDI output whose process callback sends what the main
// thread hands it, each message with its length first, through a ring
// buffer.
class Source
{
public:
    explicit Source(const std::string &client)
        : m_buffer(jack_ringbuffer_create(1 << 16))
    {
        m_client = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            throw std::runtime_error("the server did not open client " + client);
        m_port = jack_port_register(m_client, "source", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!m_port || jack_set_process_callback(m_client, &Source::process, this) != 0
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            throw std::runtime_error("the server did not make the port of " + client);
        }
    }
    ~Source()
    {
        jack_client_close(m_client);
        jack_ringbuffer_free(m_buffer);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // One line of hex bytes; false when it holds none or there is no room.
    bool send(const std::string &line)
    {
        unsigned char bytes[255];
        unsigned char length = 0;
        const char *at = line.c_str();
        char *end = nullptr;
        for (unsigned long byte = std::strtoul(at, &end, 16); end != at && length < sizeof bytes;
             byte = std::strtoul(at, &end, 16)) {
            bytes[length++] = static_cast<unsigned char>(byte);
            at = end;
        }
        if (length == 0 || jack_ringbuffer_write_space(m_buffer) < std::size_t(length) + 1)
            return false;
        jack_ringbuffer_write(m_buffer, reinterpret_cast<const char *>(&length), 1);
        jack_ringbuffer_write(m_buffer, reinterpret_cast<const char *>(bytes), length);
        return true;
    }

private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *source = static_cast<Source *>(self);
        void *events = jack_port_get_buffer(source->m_port, frames);
        jack_midi_clear_buffer(events);
        unsigned char length;
        while (jack_ringbuffer_peek(source->m_buffer, reinterpret_cast<char *>(&length), 1) == 1
               && jack_ringbuffer_read_space(source->m_buffer) >= std::size_t(length) + 1) {
            unsigned char *bytes = jack_midi_event_reserve(events, 0, length);
            if (!bytes)
                break; // the period's buffer is full: the rest goes next
            jack_ringbuffer_read_advance(source->m_buffer, 1);
            jack_ringbuffer_read(source->m_buffer, reinterpret_cast<char *>(bytes), length);
        }
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    jack_ringbuffer_t *m_buffer;
};

void printReady()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("ready %lld\n", static_cast<long long>(now.tv_sec) * 1000000000ll + now.tv_nsec);
    std::fflush(stdout);
}

int sendUntilInputCloses(const std::string &client)
{
    std::unique_ptr<Source> source;
    try {
        source = openTrying<Source>(client);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "port_churn: %s\n", e.what());
        return 1;
    }
    printReady();
    std::string line;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            return 0;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                line += chunk[i];
                continue;
            }
            if (!source->send(line))
                std::fprintf(stderr, "port_churn: not sent: %s\n", line.c_str());
            line.clear();
        }
    }
}

int recordUntilInputCloses(const std::string &client, bool frames)
{
    std::unique_ptr<RecordingSink> sink;
    try {
        sink = openTrying<RecordingSink>(client, frames);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "port_churn: %s\n", e.what());
        return 1;
    }
    printReady();
    while (!inputClosed()) {
        sink->printReceived();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sink->printReceived();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    if (argc == 3 && std::string(argv[1]) == "--sink")
        return recordUntilInputCloses(argv[2], false);
    if (argc == 3 && std::string(argv[1]) == "--sink-frames")
        return recordUntilInputCloses(argv[2], true);
    if (argc == 3 && std::string(argv[1]) == "--source")
        return sendUntilInputCloses(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: port_churn <client prefix> <count>\n"
                             "       port_churn --sink[-frames] <client>\n       port_churn --source <client>\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    std::vector<pid_t> sinks;
    int status = 0;
    try {
        for (int i = 0; i < count; ++i)
            sinks.push_back(startSink(prefix + char('A' + i)));
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; !inputClosed(); i = (i + 1) % count) {
            stopSink(sinks[std::size_t(i)]);
            sinks[std::size_t(i)] = 0;
            sinks[std::size_t(i)] = startSink(prefix + char('A' + i));
        }
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "port_churn: %s\n", e.what());
        status = 1;
    }
    for (pid_t pid : sinks) {
        if (pid > 0)
            stopSink(pid);
    }
    return status;
}
