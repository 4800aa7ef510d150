#pragma once
// A D-Bus daemon of the test's own, listening in a temporary folder of its own, with no services
// to start: nothing is on it but what the test puts there. Ended (and its folder removed) with it.
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvana::testing {

class PrivateBus {
public:
    PrivateBus() {
        gchar* dir = g_dir_make_tmp("corvana-bus-XXXXXX", nullptr);
        if (!dir) return;
        m_dir = dir;
        g_free(dir);
        const std::string config = m_dir + "/bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << m_dir
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArg = "--config-file=" + config;
        m_daemon = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", configArg.c_str(), "--nofork",
                                    "--print-address=1", nullptr);
        if (!m_daemon) return;
        // The daemon prints its address on one line once it listens.
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon));
        if (char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
            m_address = line;
            g_free(line);
        }
        g_object_unref(out);
    }
    ~PrivateBus() {
        if (m_daemon) {
            g_subprocess_force_exit(m_daemon);
            g_subprocess_wait(m_daemon, nullptr, nullptr);
            g_object_unref(m_daemon);
        }
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return m_address; }
    // Whether dbus-daemon is installed at all (tests skip without it).
    static bool available() {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        g_free(daemon);
        return daemon != nullptr;
    }

private:
    GSubprocess* m_daemon = nullptr;
    std::string m_dir;
    std::string m_address;
};

}  // namespace corvana::testing
