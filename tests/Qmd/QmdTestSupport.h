/*
 * Records the change signals of a model or controller as text lines with their request ids, so
 * tests can take them and compare them with expected lists; ModelSignalLog and ControllerSignalLog
 * extend the shared SignalLog template with the signals only one side has. settle() delivers
 * posted events, which is how a model's signals reach a controller, so tests call it before
 * reading what the controller or its bound objects show. dumpTree() renders a model's tree as
 * comparable text. inRequest() wraps one change in a begin/end request pair, and DirectDocument
 * pairs a string-keyed memory model with a direct interface that changes it under increasing
 * request ids.
 */
#ifndef TESTS_QMD_QMDTESTSUPPORT_H
#define TESTS_QMD_QMDTESTSUPPORT_H

#include "Qmd/QmdDocController.h"
#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdElementDocController.h"
#include "Qmd/QmdMemModel.h"
#include "Qmd/QmdModel.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <algorithm>

// Writes the change signals that a model and a controller share as text, in
// the order they were emitted, e.g. "itemsChanged(root: 1,2) #5" or
// "canUndoChanged(true) #5" (#5: the request id). Parents are named by their
// key or "#id", the root by "root".
template <typename Source>
class SignalLog
{
public:
    explicit SignalLog(Source *source, bool sortKeys)
        : m_sortKeys(sortKeys)
    {
        // Every connection uses m_context as its receiver, so all of them go when the log is
        // destroyed and no lambda runs on a dead `this`.
        auto ctx = &m_context;
        QObject::connect(source, &Source::atCleanStateChanged, ctx, [this](bool v, QmdRequestId rid) {
            add(QStringLiteral("atCleanStateChanged(%1)").arg(v ? "true" : "false"), rid);
        });
        QObject::connect(source, &Source::canRedoChanged, ctx, [this](bool v, QmdRequestId rid) {
            add(QStringLiteral("canRedoChanged(%1)").arg(v ? "true" : "false"), rid);
        });
        QObject::connect(source, &Source::canUndoChanged, ctx, [this](bool v, QmdRequestId rid) {
            add(QStringLiteral("canUndoChanged(%1)").arg(v ? "true" : "false"), rid);
        });
        QObject::connect(source, &Source::redoTextChanged, ctx, [this](const QString &t, QmdRequestId rid) {
            add(QStringLiteral("redoTextChanged(%1)").arg(t), rid);
        });
        QObject::connect(source, &Source::undoTextChanged, ctx, [this](const QString &t, QmdRequestId rid) {
            add(QStringLiteral("undoTextChanged(%1)").arg(t), rid);
        });
        using IdSignal = void (Source::*)(const QmdIndex &, const QmdItemIdList &, QmdRequestId);
        using KeySignal = void (Source::*)(const QmdIndex &, const QStringList &, QmdRequestId);
        // itemsChanged and itemsRemoved are each overloaded for item ids and for string keys; the
        // casts pick one overload each, and both print alike, e.g. "itemsChanged(root: 1,2) #4" or
        // "itemsChanged(#3: On) #8".
        QObject::connect(source, IdSignal(&Source::itemsChanged), ctx,
                         [this](const QmdIndex &p, const QmdItemIdList &ids, QmdRequestId rid) {
                             add(QStringLiteral("itemsChanged(%1: %2)").arg(name(p), join(ids)), rid);
                         });
        QObject::connect(source, KeySignal(&Source::itemsChanged), ctx,
                         [this](const QmdIndex &p, const QStringList &keys, QmdRequestId rid) {
                             add(QStringLiteral("itemsChanged(%1: %2)").arg(name(p), join(keys)), rid);
                         });
        QObject::connect(source, IdSignal(&Source::itemsRemoved), ctx,
                         [this](const QmdIndex &p, const QmdItemIdList &ids, QmdRequestId rid) {
                             add(QStringLiteral("itemsRemoved(%1: %2)").arg(name(p), join(ids)), rid);
                         });
        QObject::connect(source, KeySignal(&Source::itemsRemoved), ctx,
                         [this](const QmdIndex &p, const QStringList &keys, QmdRequestId rid) {
                             add(QStringLiteral("itemsRemoved(%1: %2)").arg(name(p), join(keys)), rid);
                         });
        QObject::connect(source, &Source::rootChanged, ctx,
                         [this](QmdRequestId rid) { add(QStringLiteral("rootChanged()"), rid); });
    }

    // The lines logged since the last take.
    QStringList take()
    {
        QStringList result;
        // Swapping empties m_lines, so the next take starts with only lines logged after this
        // call.
        result.swap(m_lines);
        return result;
    }

    // The lines logged since the last take that start with `prefix`.
    QStringList take(const QString &prefix)
    {
        QStringList result;
        // Lines not matching `prefix` are dropped, not kept for a later take, because take()
        // empties the whole log.
        for (const QString &line : take())
            if (line.startsWith(prefix))
                result.append(line);
        return result;
    }

protected:
    static QString name(const QmdIndex &index)
    {
        // A key wins; without one, item id 0 stands for the root, and e.g. id 3 gives "#3".
        if (!index.key().isEmpty())
            return index.key();
        return index.itemId() ? QStringLiteral("#%1").arg(index.itemId()) : QStringLiteral("root");
    }

    static QString join(const QmdItemIdList &ids)
    {
        // Ids stay in the order the signal carried them; only keys are ever sorted.
        QStringList parts;
        for (QmdItemId id : ids)
            parts.append(QString::number(id));
        return parts.join(',');
    }

    // Keys of a batch come in hash order unless sorted.
    QString join(QStringList keys) const
    {
        // `keys` is a copy, so sorting leaves the emitted list untouched.
        if (m_sortKeys)
            std::sort(keys.begin(), keys.end());
        return keys.join(',');
    }

    // Every signal with a request id ends in " #rid"; addLine() is for signals without one, such
    // as modelReset().
    void add(const QString &line, QmdRequestId rid) { addLine(line + QStringLiteral(" #%1").arg(rid)); }
    void addLine(const QString &line) { m_lines.append(line); }

    // Protected so that the derived logs tie their own connections to it.
    QObject m_context;

private:
    // False for ModelSignalLog, true for ControllerSignalLog.
    const bool m_sortKeys;
    QStringList m_lines;
};

// A model's signals, with "requestFinished(flags, status)".
class ModelSignalLog : public SignalLog<QmdModel>
{
public:
    explicit ModelSignalLog(QmdModel *model)
        : SignalLog(model, false)
    {
        using FinishedSignal = void (QmdModel::*)(QmdRequestId, Qmd::RequestFlags, int);
        // requestFinished is overloaded; the cast picks the (id, flags, status) form, and flags
        // print as an int, e.g. "requestFinished(1, 0) #9".
        QObject::connect(model, FinishedSignal(&QmdModel::requestFinished), &m_context,
                         [this](QmdRequestId rid, Qmd::RequestFlags flags, int status) {
                             add(QStringLiteral("requestFinished(%1, %2)").arg(int(flags)).arg(status), rid);
                         });
    }
};

// A controller's signals, with "requestFinished(status)", "modelReset()",
// and the signals of file-backed and element controllers when it is one.
// Keys are sorted.
class ControllerSignalLog : public SignalLog<QmdController>
{
public:
    explicit ControllerSignalLog(QmdController *controller)
        : SignalLog(controller, true)
    {
        auto ctx = &m_context;
        // modelReset() has no request id, so its line has no "#" suffix, and it is also counted
        // for resets().
        QObject::connect(controller, &QmdController::modelReset, ctx, [this] {
            ++m_resets;
            addLine(QStringLiteral("modelReset()"));
        });
        QObject::connect(controller, &QmdController::requestFinished, ctx, [this](QmdRequestId rid, int status) {
            add(QStringLiteral("requestFinished(%1)").arg(status), rid);
        });
        // The doc and element casts are independent: a controller that is both gets both sets of
        // signals, and a plain controller gets neither.
        if (auto doc = qobject_cast<QmdDocController *>(controller)) {
            // Each factory returns a lambda that holds the signal's name; the names passed are
            // string literals, which live for the whole program.
            auto named = [this](const char *signal) {
                return [this, signal](const QString &fileName, QmdRequestId rid) {
                    add(QStringLiteral("%1(%2)").arg(signal, fileName), rid);
                };
            };
            auto failed = [this](const char *signal) {
                return [this, signal](const QString &fileName, const QmdFileStatus &status, QmdRequestId rid) {
                    // Only the error code of the status is logged, as an int, e.g.
                    // "fileLoadError(a.vrm, 2) #5".
                    add(QStringLiteral("%1(%2, %3)").arg(signal, fileName).arg(int(status.error())), rid);
                };
            };
            QObject::connect(doc, &QmdDocController::fileSaved, ctx, named("fileSaved"));
            QObject::connect(doc, &QmdDocController::fileLoaded, ctx, named("fileLoaded"));
            QObject::connect(doc, &QmdDocController::templateLoaded, ctx, named("templateLoaded"));
            QObject::connect(doc, &QmdDocController::fileNameChanged, ctx, named("fileNameChanged"));
            QObject::connect(doc, &QmdDocController::fileSaveError, ctx, failed("fileSaveError"));
            QObject::connect(doc, &QmdDocController::fileLoadError, ctx, failed("fileLoadError"));
            QObject::connect(doc, &QmdDocController::templateLoadError, ctx, failed("templateLoadError"));
        }
        if (auto elements = qobject_cast<QmdElementDocController *>(controller)) {
            auto ids = [this](const char *signal) {
                return [this, signal](const QmdItemIdList &idList, QmdRequestId rid) {
                    add(QStringLiteral("%1(%2)").arg(signal, join(idList)), rid);
                };
            };
            auto keys = [this](const char *signal) {
                return [this, signal](QmdItemId id, const QStringList &keyList, QmdRequestId rid) {
                    // The keys are sorted because this log sorts them, e.g.
                    // "elementDataChanged(#2: Level,On) #7".
                    add(QStringLiteral("%1(#%2: %3)").arg(signal).arg(id).arg(join(keyList)), rid);
                };
            };
            QObject::connect(elements, &QmdElementDocController::elementsAdded, ctx, ids("elementsAdded"));
            QObject::connect(elements, &QmdElementDocController::elementsRemoved, ctx, ids("elementsRemoved"));
            QObject::connect(elements, &QmdElementDocController::elementDataChanged, ctx, keys("elementDataChanged"));
            QObject::connect(elements, &QmdElementDocController::elementDataRemoved, ctx, keys("elementDataRemoved"));
        }
    }

    // The number of modelReset() signals so far.
    int resets() const { return m_resets; }

private:
    int m_resets = 0;
};

// Delivers posted events, including those that handlers post in turn, until
// none is left: the model's signals reach the controller this way.
inline void settle()
{
    // Each pass delivers what is posted so far, including events posted by the previous pass; a
    // chain longer than 20 passes would still leave events pending.
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::sendPostedEvents();
}

// The tree under `index` as text: a string-keyed dictionary as {key: value,
// ...} with sorted keys, an integer-keyed one as [id: value, ...], plain
// values by type: true, 5 (int), u5, L5, UL5, r0.5 (real), "text", ~ for an
// invalid value, and Type(text) for any other type.
inline QString dumpTree(const QmdModel *model, const QmdIndex &index = QmdIndex())
{
    const Qmd::ContainerType type = model->type(index);
    if (type != Qmd::NoContainer) {
        QStringList parts;
        for (const QmdIndex &child : model->indexes(index)) {
            // Children of an IntDict are named by their id, those of any other container by their
            // key.
            const QString key = type == Qmd::IntDict ? QString::number(child.itemId()) : child.key();
            parts.append(key + QStringLiteral(": ") + dumpTree(model, child));
        }
        if (type == Qmd::StrDict) {
            // Whole "key: value" strings are sorted, which orders them by key text; IntDict
            // children keep the model's order.
            std::sort(parts.begin(), parts.end());
            return '{' + parts.join(QStringLiteral(", ")) + '}';
        }
        // Any container other than StrDict, IntDict included, prints in brackets.
        return '[' + parts.join(QStringLiteral(", ")) + ']';
    }
    const QVariant value = model->data(index);
    switch (value.userType()) {
    // An invalid QVariant has UnknownType, so a missing value prints as "~".
    case QMetaType::UnknownType:
        return QStringLiteral("~");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
        return value.toString();
    case QMetaType::UInt:
        return 'u' + value.toString();
    case QMetaType::LongLong:
        return 'L' + value.toString();
    case QMetaType::ULongLong:
        return QStringLiteral("UL") + value.toString();
    case QMetaType::Double:
        // With 17 significant digits a double prints exactly enough to round-trip, so 0.5 prints
        // "r0.5" but 0.1 prints "r0.10000000000000001".
        return 'r' + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString:
        return '"' + value.toString() + '"';
    default:
        // E.g. a QByteArray holding "ab" prints as "QByteArray(ab)".
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()), value.toString());
    }
}

// Runs `change` inside one request of the model.
template <typename Change>
void inRequest(QmdModel &model, QmdRequestId rid, Change change, Qmd::RequestFlags flags = {},
               const QString &undoText = QStringLiteral("Edit"))
{
    // Every change made by `change` falls under `rid` with the given flags and undo text.
    model.beginRequest(rid, flags, undoText);
    change();
    model.endRequest();
}

// A document with a string-keyed root, changed directly in requests of its
// own.
struct DirectDocument
{
    // The interface writes straight into `model`, with no controller in between.
    DirectDocument() { d.setModel(&model); }

    template <typename Change>
    void change(Change change, Qmd::RequestFlags flags = {})
    {
        // Pre-incrementing makes the first request id 1 and gives each change a new one.
        inRequest(model, ++lastRequest, change, flags);
    }

    // The root is a string-keyed dictionary, so keys set at the root print in {…} from dumpTree().
    QmdMemModel model{Qmd::StrDict};
    QmdDirectModelInterface d;
    QmdRequestId lastRequest = 0;
};

#endif
