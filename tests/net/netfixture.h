#pragma once

#include "net/socketengine.h"
#include "net/socketrouter.h"
#include "tests/support/pollbackend.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>

#include <dirent.h>
#include <functional>

// Drives the router with a poll() pump instead of an event loop, and resolves names without
// DNS: "localhost" is 127.0.0.1, every other name is unknown.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(modSocketRouter::EngineCount(), 0) << "an engine leaked from an earlier test";
    }

    static PollBackend* pump() { return PollNetwork::pump(); }

    /// Dispatches notifications until `done` holds or two seconds have passed.
    static bool pumpUntil(const std::function<bool()>& done, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms || !pump())
                return false;
            pump()->pumpOnce(10);
        }
        return true;
    }

    /// Dispatches whatever arrives within `ms`.
    static void pumpFor(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && pump())
            pump()->pumpOnce(5);
    }

    /// Number of open descriptors of this process.
    static int openDescriptors() {
        int n = 0;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (readdir(d))
                ++n;
            closedir(d);
        }
        return n;
    }

private:
    PollNetwork m_network;
};

/// Records the events an engine raises.
struct EventLog {
    std::vector<int> dataArrivals;
    std::vector<int> errors;
    std::vector<QString> errorSources;
    std::vector<QString> errorTexts;
    int connects = 0;
    int closes = 0;
    int sendCompletes = 0;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> requests;
    bool cancelDisplay = true;

    void attach(SocketEvents& e) {
        e.DataArrival = [this](int n) { dataArrivals.push_back(n); };
        e.Error = [this](short number, QString& description, int sCode, const QString& source,
                         const QString& helpFile, int helpContext, bool& cancel) {
            errors.push_back(number);
            errorSources.push_back(source);
            errorTexts.push_back(description);
            EXPECT_EQ(sCode, 0);
            EXPECT_TRUE(helpFile.isEmpty());
            EXPECT_EQ(helpContext, 0);
            cancel = cancelDisplay;
        };
        e.Connect = [this] { ++connects; };
        e.CloseSck = [this] { ++closes; };
        e.SendComplete = [this] { ++sendCompletes; };
        e.SendProgress = [this](int s, int r) { progress.push_back({s, r}); };
        e.ConnectionRequest = [this](int id) { requests.push_back(id); };
    }
};
