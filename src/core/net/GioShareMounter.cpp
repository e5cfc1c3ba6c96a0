#include "core/net/GioShareMounter.h"

#include "core/net/CredentialsFile.h"
#include "core/util/FolderListing.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <mutex>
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
};

// Where an asynchronous call's callback leaves its result. The callback holds its own
// reference: a call given up on (its server never answers, and GVfs does not end a cancelled
// call before the server does) may still end later, and then writes into this, not into freed
// memory. A call that never ends keeps this small record until the process ends.
template <class T> struct Reply {
    bool done = false;
    T value{};
};
template <class T> using ReplyPtr = std::shared_ptr<Reply<T>>;

// The user data of a callback: a reference of its own, released by the callback.
template <class T> gpointer holdFor(const ReplyPtr<T>& reply) {
    return new ReplyPtr<T>(reply);
}
template <class T> ReplyPtr<T> takeFrom(gpointer data) {
    const std::unique_ptr<ReplyPtr<T>> held(static_cast<ReplyPtr<T>*>(data));
    return *held;
}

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
    const auto reply = takeFrom<GErrorPtr>(data);
    GError* error = nullptr;
    if (g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) == FALSE) {
        reply->value.reset(error);
    }
    reply->done = true;
}

// A timer on a context, removed with its owner.
class ContextTimer {
  public:
    ContextTimer(GMainContext* context, std::chrono::milliseconds after, GSourceFunc fire,
                 gpointer data)
        : source_(g_timeout_source_new(static_cast<guint>(after.count()))) {
        g_source_set_callback(source_, fire, data, nullptr);
        g_source_attach(source_, context);
    }
    ~ContextTimer() {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    ContextTimer(const ContextTimer&) = delete;
    ContextTimer& operator=(const ContextTimer&) = delete;

  private:
    GSource* source_;
};

// One asynchronous call on the thread's context, cancelled when it has not answered in time
// and given up on a moment later if the cancel does not end it either: a server that stopped
// answering must not hold a run, or the window's thread, for longer than the time-out.
class TimedCall {
  public:
    static constexpr std::chrono::milliseconds kGrace{250};

    TimedCall(GMainContext* context, std::chrono::milliseconds timeout)
        : context_(context), cancellable_(g_cancellable_new()),
          timer_(context, timeout, onTimeout, this) {}
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    // Runs the context until the call ends or is given up on; true when it ended.
    template <class T> bool wait(const ReplyPtr<T>& reply) {
        while (!reply->done && !givenUp_) {
            g_main_context_iteration(context_, TRUE);
        }
        return reply->done;
    }
    bool timedOut() const { return timedOut_; }

  private:
    static gboolean onTimeout(gpointer data) {
        auto* self = static_cast<TimedCall*>(data);
        self->timedOut_ = true;
        g_cancellable_cancel(self->cancellable_.get());
        self->grace_.emplace(self->context_, kGrace, onGiveUp, self);
        return G_SOURCE_REMOVE;
    }
    static gboolean onGiveUp(gpointer data) {
        static_cast<TimedCall*>(data)->givenUp_ = true;
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GObjectPtr<GCancellable> cancellable_;
    bool timedOut_ = false;
    bool givenUp_ = false;
    std::optional<ContextTimer> grace_;
    ContextTimer timer_; // last: removed first
};

std::optional<std::string> pathOf(GFile* file) {
    GChars path(g_file_get_path(file));
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

std::unexpected<Error> unreachable(const std::string& shown, const std::string& why) {
    return fail("network share " + shown + " cannot be reached: " + why, Error::Kind::Unreachable);
}

Result<void> mountFailure(const MountState& state, const GError* e, bool timedOut) {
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
    if (timedOut) {
        return unreachable(shown, "no answer in time");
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
    return unreachable(shown, e->message);
}

void onUnmounted(GObject* source, GAsyncResult* result, gpointer data) {
    const auto reply = takeFrom<bool>(data);
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr);
    reply->done = true;
}

void unmountStale(GFile* root, GMainContext* context, std::chrono::milliseconds timeout) {
    GObjectPtr<GMount> mount(g_file_find_enclosing_mount(root, nullptr, nullptr));
    if (!mount) {
        return;
    }
    const auto reply = std::make_shared<Reply<bool>>();
    TimedCall call(context, timeout);
    g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_FORCE, nullptr, call.cancellable(),
                                   onUnmounted, holdFor(reply));
    call.wait(reply);
}

enum class Probe { Answers, Fails, Silent };

// Cancels a call made on this thread once `timeout` has passed, from a thread of its own
// (GVfs ends a cancelled call of a file at once, its server's answer or not).
class Watchdog {
  public:
    Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : thread_([this, cancellable, timeout] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, timeout, [this] { return done_; })) {
                  fired_ = true;
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_; // last: started once the rest is there
};

// Asks the server itself whether the mount's root is there: the FUSE folder may answer from
// its cache. Asked synchronously: asked asynchronously on the thread's own context, GVfs never
// answered a share that was mounted already.
Probe probeMount(GFile* root, std::chrono::milliseconds timeout) {
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    GObjectPtr<GFileInfo> info;
    bool silent = false;
    {
        Watchdog watchdog(cancellable.get(), timeout);
        info.reset(g_file_query_info(root, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                                     cancellable.get(), nullptr));
        silent = watchdog.fired();
    }
    if (info) {
        return Probe::Answers;
    }
    return silent ? Probe::Silent : Probe::Fails;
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
        switch (probeMount(root.get(), timeout_)) {
        case Probe::Answers:
            return usable(*path, root.get(), shown); // mounted already
        case Probe::Silent:
            return unreachable(shown, "no answer in time");
        case Probe::Fails:
            // A mount whose server went away and came back answers every call with an error
            // until it is mounted again.
            unmountStale(root.get(), context.get(), timeout_);
            break;
        }
    }
    MountState state;
    state.prompt = &prompt_;
    state.fileLogin = &fileLogin;
    state.shown = shown;
    GObjectPtr<GMountOperation> operation(g_mount_operation_new());
    g_signal_connect(operation.get(), "ask-password", G_CALLBACK(onAskPassword), &state);
    g_signal_connect(operation.get(), "ask-question", G_CALLBACK(onAskQuestion), &state);
    const auto reply = std::make_shared<Reply<GErrorPtr>>();
    bool timedOut = false;
    {
        TimedCall call(context.get(), timeout_);
        g_file_mount_enclosing_volume(root.get(), G_MOUNT_MOUNT_NONE, operation.get(),
                                      call.cancellable(), onMounted, holdFor(reply));
        timedOut = !call.wait(reply) || call.timedOut();
    }
    // A call given up on must not ask this (gone) state for a login later.
    g_signal_handlers_disconnect_by_data(operation.get(), &state);
    // A password given to the operation stays in its memory only as long as it lives.
    g_mount_operation_set_password(operation.get(), "");
    const GError* error = reply->done ? reply->value.get() : nullptr;
    if (timedOut ||
        (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))) {
        if (auto failed = mountFailure(state, error, timedOut); !failed) {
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
