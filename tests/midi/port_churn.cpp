// A program whose JACK MIDI ports come and go, for the port tests: other
// programs' ports appear and vanish while ours are opened. It runs as a
// process of its own, with one client coming or going at a time, as real
// programs do; a test process whose threads did it would crash libjack.
//
//   port_churn <client prefix> <count>
// keeps <count> clients "<prefix>A", "<prefix>B", ... each with a virtual
// MIDI input "sink", closes and reopens them in turn, prints "ready" once all
// are up, and ends when its standard input closes.
#include <jack/jack.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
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
std::unique_ptr<Sink> openSink(const std::string &client)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return std::make_unique<Sink>(client);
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: port_churn <client prefix> <count>\n");
        return 2;
    }
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    std::vector<std::unique_ptr<Sink>> sinks;
    try {
        for (int i = 0; i < count; ++i)
            sinks.push_back(openSink(prefix + char('A' + i)));
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; !inputClosed(); i = (i + 1) % count) {
            sinks[std::size_t(i)].reset();
            sinks[std::size_t(i)] = openSink(prefix + char('A' + i));
        }
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "port_churn: %s\n", e.what());
        return 1;
    }
    return 0;
}
