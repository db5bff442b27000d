// Fonts and the raster engine need a QGuiApplication; the test executables that draw link this
// in to get one for their whole run.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Whatever reads the session's languages finds the one the tests expect.
        qputenv("LANGUAGE", "ru");
        static int argc = 1;
        static char name[] = "render_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace
