// mutter as its own program runs it, with one thing more: the display number of its XWayland,
// which mutter 43 offers no option for (it takes the first free number from :0 up, outside the
// displays the real-window tests are given). Linked to mutter's library without its headers:
// the few entry points are declared here as the library exports them.
//   test_e2e_mutter NUMBER [mutter's options]

#include <cstdio>
#include <cstdlib>

extern "C" {
struct MetaContext;
struct GError {
    unsigned domain;
    int code;
    char* message;
};
MetaContext* meta_create_context(const char* name);
int meta_context_configure(MetaContext* context, int* argc, char*** argv, GError** error);
void meta_context_set_plugin_name(MetaContext* context, const char* name);
int meta_context_setup(MetaContext* context, GError** error);
int meta_context_start(MetaContext* context, GError** error);
void meta_context_notify_ready(MetaContext* context);
int meta_context_run_main_loop(MetaContext* context, GError** error);
void meta_context_destroy(MetaContext* context);
void meta_xwayland_override_display_number(int number);
}

namespace {

int failed(const char* step, GError* error) {
    std::fprintf(stderr, "mutter: %s: %s\n", step, error && error->message ? error->message : "");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s NUMBER [mutter's options]\n", argv[0]);
        return 2;
    }
    meta_xwayland_override_display_number(std::atoi(argv[1]));
    // mutter reads its own options from the rest.
    argv[1] = argv[0];
    ++argv;
    --argc;
    MetaContext* context = meta_create_context("Mutter");
    GError* error = nullptr;
    if (!meta_context_configure(context, &argc, &argv, &error))
        return failed("configure", error);
    meta_context_set_plugin_name(context, "libdefault");
    if (!meta_context_setup(context, &error))
        return failed("setup", error);
    if (!meta_context_start(context, &error))
        return failed("start", error);
    meta_context_notify_ready(context);
    const int ok = meta_context_run_main_loop(context, &error);
    meta_context_destroy(context);
    return ok ? 0 : failed("run", error);
}
