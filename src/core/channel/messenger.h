#pragma once

#include "channel/channel_value.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace hl {

struct MethodCall {
    QString method;
    ChannelValue arguments;
};

// The one-shot answer to a method call. Thread-safe: a handler may answer
// from any thread, now or later. The first answer wins; a responder dropped
// without an answer replies null, so a caller never waits for ever.
class MethodResponder {
public:
    virtual ~MethodResponder() = default;
    virtual void success(ChannelValue result = {}) = 0;
    virtual void error(QString code, std::optional<QString> message = std::nullopt, ChannelValue details = {}) = 0;
    virtual void notImplemented() = 0;
};

using MethodHandler = std::function<void(const MethodCall&, std::shared_ptr<MethodResponder>)>;

// Routes method calls to the handler registered under a channel name. A
// handler runs on the thread of its context object, calls reach it in the
// order they were made, and the answer is delivered on the caller's thread.
class Messenger {
public:
    Messenger() = default;
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // The process-wide messenger that the runner's plug-ins and the app share.
    static Messenger& instance();

    // Installs (or, with an empty handler, removes) the channel's handler.
    void setHandler(const QString& channel, QObject* context, MethodHandler handler);
    bool hasHandler(const QString& channel) const;

    // Calls a method and awaits its answer. Throws PlatformException for an
    // error answer and MissingPluginException when nothing handles the call.
    QCoro::Task<ChannelValue> invoke(QString channel, MethodCall call);

    // Calls a method without awaiting the answer; usable from any thread.
    void send(const QString& channel, MethodCall call);

private:
    struct Route {
        QPointer<QObject> context;
        std::shared_ptr<const MethodHandler> handler;
    };
    bool dispatch(const QString& channel, MethodCall call, std::shared_ptr<MethodResponder> responder);

    mutable std::mutex m_mutex;
    QHash<QString, Route> m_routes;
};

// A named channel over a messenger.
class MethodChannel {
public:
    explicit MethodChannel(QString name, Messenger* messenger = nullptr);

    const QString& name() const { return m_name; }
    Messenger& messenger() const { return *m_messenger; }

    QCoro::Task<ChannelValue> invokeMethod(QString method, ChannelValue arguments = {}) const;
    void setMethodCallHandler(QObject* context, MethodHandler handler) const;

private:
    QString m_name;
    Messenger* m_messenger;
};

} // namespace hl
