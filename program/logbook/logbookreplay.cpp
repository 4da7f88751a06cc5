#include "logbookreplay.h"

#include "loadinghandler.h"

namespace {

const int replayWorkerCount = 4;

} // namespace

LogBookReplay::LogBookReplay(Analyzer *analyzer, QObject *parent) : QObject(parent), analyzer(analyzer) { }

LogBookReplay::~LogBookReplay()
{
    stop();
}

void LogBookReplay::start(const QList<RunFiles> &runs)
{
    if (loadingHandler) {
        loadingHandler->cancel();
        loadingHandler->deleteLater();
    }
    loadingHandler = new LoadingHandler(analyzer, runs, replayWorkerCount, this);
    // The end of a replay cancelled before this one started may still be
    // on its way: only the current replay's end, or a cancelled one's while
    // none runs, ends the replay.
    LoadingHandler *handler = loadingHandler;
    connect(handler, &QThread::finished, this, [this, handler] {
        if (!loadingHandler || loadingHandler == handler)
            emit ended();
    });
    connect(handler, &LoadingHandler::progressUpdated, this, &LogBookReplay::progressUpdated);
    handler->start();
}

void LogBookReplay::cancel()
{
    if (loadingHandler) {
        loadingHandler->cancel();
        loadingHandler->deleteLater();
        loadingHandler = nullptr;
    }
}

void LogBookReplay::release()
{
    if (loadingHandler) {
        loadingHandler->deleteLater();
        loadingHandler = nullptr;
    }
}

void LogBookReplay::stop()
{
    // The handler is a child: a thread still running when the children go
    // would be destroyed under its own feet.
    if (loadingHandler) {
        loadingHandler->disconnect(this);
        loadingHandler->cancel();
        delete loadingHandler;
        loadingHandler = nullptr;
    }
}
