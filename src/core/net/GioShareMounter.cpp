#include "core/net/GioShareMounter.h"

#include "core/net/CredentialsFile.h"
#include "core/util/FolderListing.h"

#include <cerrno>
#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace tavelin {

namespace {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) {
            g_object_unref(p);
        }
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeChars {
    void operator()(gchar* p) const { g_free(p); }
};
using GChars = std::unique_ptr<gchar, GFreeChars>;

struct GErrorFree {
    void operator()(GError* e) const {
        if (e != nullptr) {
            g_error_free(e);
        }
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A main context of this thread's own for the time of one mount, so that mounting works from
// any thread, whether or not another loop runs elsewhere.
class ThreadContext {
  public:
    ThreadContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GMainContext* get() const { return context_; }

  private:
    GMainContext* context_;
};

// Why a login was not given.
enum class Refusal { None, NeedsLogin, Refused, Question };

struct MountState {
    const LoginPrompt* prompt = nullptr;
    const std::optional<Login>* fileLogin = nullptr;
    std::string shown;
    bool gaveLogin = false;
    bool triedAnonymous = false;
    Refusal refusal = Refusal::None;
    std::string question;
    bool done = false;
    bool timedOut = false;
    GErrorPtr error;
};

void giveLogin(GMountOperation* op, const Login& login) {
    g_mount_operation_set_username(op, login.user.c_str());
    if (!login.domain.empty()) {
        g_mount_operation_set_domain(op, login.domain.c_str());
    }
    g_mount_operation_set_password(op, login.password.c_str());
    g_mount_operation_set_password_save(op, login.remember ? G_PASSWORD_SAVE_PERMANENTLY
                                                           : G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

void onAskPassword(GMountOperation* op, const char* message, const char* defaultUser,
                   const char* defaultDomain, GAskPasswordFlags flags, gpointer data) {
    auto* state = static_cast<MountState*>(data);
    const bool retry = state->gaveLogin;
    if (state->fileLogin->has_value() && !retry) {
        state->gaveLogin = true;
        giveLogin(op, **state->fileLogin);
        return;
    }
    if (*state->prompt && !state->fileLogin->has_value()) {
        LoginRequest request;
        request.share = state->shown;
        request.message = message != nullptr ? message : "";
        request.user = defaultUser != nullptr ? defaultUser : "";
        request.domain = defaultDomain != nullptr ? defaultDomain : "";
        request.needsDomain = (flags & G_ASK_PASSWORD_NEED_DOMAIN) != 0;
        request.canRemember = (flags & G_ASK_PASSWORD_SAVING_SUPPORTED) != 0;
        request.retry = retry;
        if (auto login = (*state->prompt)(request)) {
            state->gaveLogin = true;
            giveLogin(op, *login);
            return;
        }
        state->refusal = Refusal::NeedsLogin;
        g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    // Guest access first where the server offers it; a share that refuses a guest asks again.
    if (!state->gaveLogin && !state->triedAnonymous &&
        (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) != 0) {
        state->triedAnonymous = true;
        g_mount_operation_set_anonymous(op, TRUE);
        g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
        return;
    }
    state->refusal = retry ? Refusal::Refused : Refusal::NeedsLogin;
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

void onAskQuestion(GMountOperation* op, const char* message, const char** /*choices*/,
                   gpointer data) {
    auto* state = static_cast<MountState*>(data);
    state->refusal = Refusal::Question;
    std::string text = message != nullptr ? message : "";
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.erase(end);
    }
    state->question = text;
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

void onMounted(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<MountState*>(data);
    GError* error = nullptr;
    if (g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) == FALSE) {
        state->error.reset(error);
    }
    state->done = true;
}

gboolean onTimeout(gpointer data) {
    auto* pair = static_cast<std::pair<MountState*, GCancellable*>*>(data);
    pair->first->timedOut = true;
    g_cancellable_cancel(pair->second);
    return G_SOURCE_REMOVE;
}

std::optional<std::string> pathOf(GFile* file) {
    GChars path(g_file_get_path(file));
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

Result<void> mountFailure(const MountState& state) {
    const std::string& shown = state.shown;
    switch (state.refusal) {
    case Refusal::NeedsLogin:
        return fail("network share " + shown + " needs a login");
    case Refusal::Refused:
        return fail("login to " + shown + " refused");
    case Refusal::Question:
        return fail("cannot mount " + shown + ": it asks \"" + state.question +
                    "\", which only a person can answer; mount it once in the file manager");
    case Refusal::None:
        break;
    }
    const GError* e = state.error.get();
    if (state.timedOut) {
        return fail("network share " + shown + " cannot be reached: no answer in time");
    }
    if (e->domain == G_IO_ERROR) {
        if (e->code == G_IO_ERROR_NOT_SUPPORTED) {
            return fail("cannot mount " + shown +
                        ": the desktop's file system service (GVfs) is not available");
        }
        if (e->code == G_IO_ERROR_PERMISSION_DENIED) {
            return fail(state.gaveLogin ? "login to " + shown + " refused"
                                        : "network share " + shown + " needs a login");
        }
    }
    return fail("network share " + shown + " cannot be reached: " + e->message);
}

void onUnmounted(GObject* source, GAsyncResult* result, gpointer data) {
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr);
    *static_cast<bool*>(data) = true;
}

void unmountStale(GFile* root, GMainContext* context) {
    GObjectPtr<GMount> mount(g_file_find_enclosing_mount(root, nullptr, nullptr));
    if (!mount) {
        return;
    }
    bool done = false;
    g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_FORCE, nullptr, nullptr,
                                   onUnmounted, &done);
    while (!done) {
        g_main_context_iteration(context, TRUE);
    }
}

// Whether the mount's local folder answers: the FUSE side learns of a mount a moment after
// GVfs made it, and right after an unmount it may still answer for the old one (EIO).
int rootError(const std::string& rootPath) {
    FolderListing listing(rootPath);
    if (!listing.valid()) {
        return listing.error();
    }
    errno = 0;
    while (listing.next() != nullptr) {
    }
    return errno;
}

Result<std::string> usable(const std::string& path, GFile* root, const std::string& shown) {
    const auto rootPath = pathOf(root);
    if (!rootPath) {
        return path;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int err = rootError(*rootPath);
    while (err != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        err = rootError(*rootPath);
    }
    if (err != 0) {
        return fail(describeErrno("cannot use " + shown + " through", *rootPath, err));
    }
    return path;
}

} // namespace

GioShareMounter::GioShareMounter(LoginPrompt prompt, std::chrono::milliseconds timeout)
    : prompt_(std::move(prompt)), timeout_(timeout) {}

bool GioShareMounter::hasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

Result<std::string> GioShareMounter::localFolder(const NetworkAddress& address,
                                                 const std::string& credentialsFile) const {
    const std::string shown = address.shown();
    if (!hasSessionBus()) {
        return fail("no session bus for mounting " + shown +
                    "; mount it first or run under a user session");
    }
    std::optional<Login> fileLogin;
    if (!credentialsFile.empty()) {
        auto login = CredentialsFile::read(credentialsFile);
        if (!login) {
            return std::unexpected(login.error());
        }
        fileLogin = std::move(*login);
    }
    ThreadContext context;
    GObjectPtr<GFile> file(g_file_new_for_uri(address.uri().c_str()));
    GObjectPtr<GFile> root(g_file_new_for_uri(address.mountUri().c_str()));
    if (auto path = pathOf(file.get())) {
        // Asked of the server itself: the FUSE folder may answer from its cache.
        GObjectPtr<GFileInfo> info(g_file_query_info(root.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                     G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (info) {
            return usable(*path, root.get(), shown); // mounted already
        }
        // A mount whose server went away and came back answers every call with an error
        // until it is mounted again.
        unmountStale(root.get(), context.get());
    }
    MountState state;
    state.prompt = &prompt_;
    state.fileLogin = &fileLogin;
    state.shown = shown;
    GObjectPtr<GMountOperation> operation(g_mount_operation_new());
    g_signal_connect(operation.get(), "ask-password", G_CALLBACK(onAskPassword), &state);
    g_signal_connect(operation.get(), "ask-question", G_CALLBACK(onAskQuestion), &state);
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    std::pair<MountState*, GCancellable*> timeoutData{&state, cancellable.get()};
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_.count()));
    g_source_set_callback(timer, onTimeout, &timeoutData, nullptr);
    g_source_attach(timer, context.get());
    g_file_mount_enclosing_volume(root.get(), G_MOUNT_MOUNT_NONE, operation.get(),
                                  cancellable.get(), onMounted, &state);
    while (!state.done) {
        g_main_context_iteration(context.get(), TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    // A password given to the operation stays in its memory only as long as it lives.
    g_mount_operation_set_password(operation.get(), "");
    if (state.error &&
        !g_error_matches(state.error.get(), G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        if (auto failed = mountFailure(state); !failed) {
            return std::unexpected(failed.error());
        }
    }
    if (auto path = pathOf(file.get())) {
        return usable(*path, root.get(), shown);
    }
    return fail("cannot use " + shown +
                ": it is mounted but has no local folder (is gvfs-fuse installed and running?)");
}

} // namespace tavelin
