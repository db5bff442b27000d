// quillon-station: a small temperature server for the Quillon client.
#include "station/stationcore.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

// Written by the signal handlers and read by the loop in main. A handler may portably do little
// more than set a volatile sig_atomic_t, so all other work stays outside it.
volatile std::sig_atomic_t g_stop = 0;

void usage() {
    std::fputs(
        "Usage: quillon-station [options]\n"
        "  --bind HOST[:PORT]   address to listen on (default 127.0.0.1:25002; port 0 = any)\n"
        "  --temp VALUE         always answer this temperature\n"
        "  --temp-file PATH     read the temperature from a file holding a number, or a 1-wire\n"
        "                       sensor's w1_slave file (\"t=23125\")\n"
        "  --scale FACTOR       multiply the file's number (0.001 for millidegrees; default 1,\n"
        "                       or 0.001 for a w1_slave file)\n"
        "  --simulate           a smooth simulated daily curve (the default)\n"
        "  --version TEXT       the answer to version queries (default 2.4)\n"
        "  --message TEXT       send \"dmc@TEXT\" to each client after its first poll\n"
        "  --ask-template       the same as --message \"Zq1(\": the client answers with its\n"
        "                       appearance template, which is printed\n"
        "  --count N            stop after N requests\n",
        stderr);
}

} // namespace

// Gathers the options, opens the station and then drives serveOnce itself; app.exec is not called.
// Ends with 0 after a signal, a used-up --count or --help, 1 when the socket cannot be opened and
// 2 for a bad command line.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Station::Options options;
    QString tempFile;
    std::optional<double> scale;
    long count = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the option and moves i past it, so that the loop does not read
        // it as an option too.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "quillon-station: %s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--bind") {
            const QString v = value();
            // The last colon splits off the port: "localhost:7000" gives port 7000, while
            // "localhost" alone keeps the default.
            const qsizetype colon = v.lastIndexOf(u':');
            options.host = colon >= 0 ? v.left(colon) : v;
            if (colon >= 0)
                options.port = v.mid(colon + 1).toInt();
        } else if (a == "--temp") {
            bool ok = false;
            const double t = value().toDouble(&ok);
            if (!ok) {
                std::fputs("quillon-station: --temp needs a number\n", stderr);
                return 2;
            }
            options.source = TemperatureSource::fixed(t);
        } else if (a == "--temp-file") {
            tempFile = value();
        } else if (a == "--scale") {
            scale = value().toDouble();
        } else if (a == "--simulate") {
            options.source = TemperatureSource::simulated();
        } else if (a == "--version") {
            options.version = value().toLatin1();
        } else if (a == "--message") {
            options.message = value().toLocal8Bit();
        } else if (a == "--ask-template") {
            options.message = "Zq1(";
        } else if (a == "--count") {
            count = value().toLong();
        } else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (!tempFile.isEmpty()) {
        // Done after the loop so that --scale may stand before or after --temp-file. A file
        // therefore wins over --temp and --simulate wherever they stand; between those two the
        // later one wins.
        const double factor = scale.value_or(tempFile.endsWith("w1_slave") ? 0.001 : 1.0);
        options.source = TemperatureSource::file(tempFile, factor);
    }

    Station station(options);
    QString error;
    if (!station.open(&error)) {
        std::fprintf(stderr, "quillon-station: %s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    // Prints the bound port, which differs from the option when that was 0. Without the flush the
    // line would sit in the buffer when stdout is a pipe.
    std::printf("quillon-station listening on %s:%d\n", qPrintable(options.host), station.port());
    std::fflush(stdout);
    // count starts at -1, which never gets to 0 and so sets no limit.
    while (!g_stop && count != 0) {
        if (const auto line = station.serveOnce(250)) {
            std::printf("%s\n", line->toUtf8().constData());
            std::fflush(stdout);
            // Messages sent by the station do not use up the count, but each datagram received
            // does, even one that gets no answer.
            if (count > 0 && station.lastWasRequest())
                --count;
        }
    }
    return 0;
}
