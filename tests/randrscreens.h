#pragma once
// Splits the X server's one output into screens of given sizes, side by side
// from the left, with a mode of real timing (a virtual server's own modes have
// no clock), through the xrandr program, for the life of the object; then the
// server gets its own mode and monitors back. For tests that have an X server
// of their own (label gui).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class RandrScreens
{
public:
    struct Screen
    {
        std::string name;
        int width, height;
        bool primary = false;
    };

    // The mode's timing: the whole output at width x height, frames each of
    // hTotal x vTotal pixel clocks (blanking included), at clockKhz.
    struct Timing
    {
        int clockKhz, hTotal, vTotal;
    };

    RandrScreens(const std::vector<Screen>& screens, int outputWidth, int outputHeight, Timing timing)
        : m_screens(screens)
    {
        m_output = firstWord(query("xrandr -q | awk '/ connected/ {print $1; exit}'"));
        m_mode = firstWord(query("xrandr -q | awk '/\\*/ {print $1; exit}'"));
        if (m_output.empty() || m_mode.empty())
            return;
        // A sync of 40 pixel clocks a little after the picture, each way.
        const std::string line = std::to_string(outputWidth) + " " + std::to_string(outputWidth + 48) + " " +
                                 std::to_string(outputWidth + 88) + " " + std::to_string(timing.hTotal) + " " +
                                 std::to_string(outputHeight) + " " + std::to_string(outputHeight + 4) + " " +
                                 std::to_string(outputHeight + 9) + " " + std::to_string(timing.vTotal);
        char clock[32];
        std::snprintf(clock, sizeof clock, "%d.%03d", timing.clockKhz / 1000, timing.clockKhz % 1000);
        m_ok = xrandr("--newmode " + kMode + " " + clock + " " + line + " +hsync +vsync") &&
               xrandr("--addmode " + m_output + " " + kMode) &&
               xrandr("--output " + m_output + " --mode " + kMode);
        int x = 0;
        for (std::size_t i = 0; m_ok && i < screens.size(); ++i) {
            const Screen& s = screens[i];
            // Sizes in millimetres at 96 dots per inch.
            const std::string geometry = std::to_string(s.width) + "/" + std::to_string(s.width * 254 / 960) + "x" +
                                         std::to_string(s.height) + "/" + std::to_string(s.height * 254 / 960) + "+" +
                                         std::to_string(x) + "+0";
            m_ok = xrandr("--setmonitor " + std::string(s.primary ? "*" : "") + s.name + " " + geometry + " " +
                          (i == 0 ? m_output : std::string("none")));
            x += s.width;
        }
    }

    ~RandrScreens()
    {
        for (const Screen& s : m_screens)
            xrandr("--delmonitor " + s.name);
        if (!m_output.empty() && !m_mode.empty()) {
            xrandr("--output " + m_output + " --mode " + m_mode);
            xrandr("--delmode " + m_output + " " + kMode);
            xrandr("--rmmode " + kMode);
        }
    }

    RandrScreens(const RandrScreens&) = delete;
    RandrScreens& operator=(const RandrScreens&) = delete;

    // Whether the server took the mode and every screen.
    bool ok() const { return m_ok; }

private:
    inline static const std::string kMode = "ost-timed";

    static bool xrandr(const std::string& arguments)
    {
        return std::system(("xrandr " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    static std::string query(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

    static std::string firstWord(const std::string& text)
    {
        const auto start = text.find_first_not_of(" \t\n");
        if (start == std::string::npos)
            return {};
        return text.substr(start, text.find_first_of(" \t\n", start) - start);
    }

    std::vector<Screen> m_screens;
    std::string m_output;
    std::string m_mode;
    bool m_ok = false;
};
