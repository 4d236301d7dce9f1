#ifndef BENCH_LARGEDOCUMENTS_H
#define BENCH_LARGEDOCUMENTS_H

#include <QFile>
#include <QString>

#include <cstring>

// Network documents of many elements, written as a careless tool writes
// them: the elements' bare keys only (no arc numbers or usage lists, no
// instruments, no defaults), so that opening them exercises the repairs of
// a reset as well as the views.
namespace LargeDocuments {

enum Shape {
    // n nodes on a grid, no edge.
    Nodes,
    // n edges on one node, each from that node to itself.
    SelfEdges,
    // One sequential node with n outgoing edges to a second node.
    FanOut,
    // n edges whose start and end nodes the document does not hold.
    DanglingEdges,
    // n voice groups on one node.
    VoiceGroups,
    // n nodes on a grid, each joined to the next by an edge.
    NodesAndEdges,
};

struct ShapeName
{
    Shape shape;
    const char *name;
};

constexpr ShapeName ShapeNames[] = {{Nodes, "nodes"},
                                    {SelfEdges, "selfedges"},
                                    {FanOut, "fanout"},
                                    {DanglingEdges, "danglingedges"},
                                    {VoiceGroups, "voicegroups"},
                                    {NodesAndEdges, "nodesandedges"}};

inline const char *shapeName(Shape shape)
{
    for (const ShapeName &entry : ShapeNames) {
        if (entry.shape == shape)
            return entry.name;
    }
    return "";
}

inline bool shapeFromName(const char *name, Shape *shape)
{
    for (const ShapeName &entry : ShapeNames) {
        if (std::strcmp(entry.name, name) == 0) {
            *shape = entry.shape;
            return true;
        }
    }
    return false;
}

// How many elements the document of that shape holds.
inline int elementCount(Shape shape, int n)
{
    switch (shape) {
    case Nodes:
    case DanglingEdges:
        return n;
    case SelfEdges:
    case VoiceGroups:
        return n + 1;
    case FanOut:
        return n + 2;
    case NodesAndEdges:
        return 2 * n;
    }
    return n;
}

namespace detail {

class Writer
{
public:
    explicit Writer(QFile *file) : m_file(file) {}

    void element(int id, const QByteArray &values)
    {
        m_buffer += "<key>" + QByteArray::number(id) + "</key><dict><key>ContainerType</key><string>StrDict"
                    "</string>" + values + "</dict>\n";
        if (m_buffer.size() > (1 << 20))
            flush();
    }

    void node(int id, int column, int row, const char *signalling = "Sequential")
    {
        // 30 pixels apart on a 96 dpi screen, in ticks.
        const qint64 step = 166320;
        element(id, "<key>Type</key><string>Node</string><key>TickPos</key><string>{"
                        + QByteArray::number(column * step) + ", " + QByteArray::number(row * step)
                        + "}</string><key>Notes</key><string>C3:96:100%</string><key>SignallingMethod</key>"
                          "<string>" + signalling + "</string>");
    }

    void edge(int id, int from, int to)
    {
        element(id, "<key>Type</key><string>Edge</string><key>FromNode</key><integer>" + QByteArray::number(from)
                        + "</integer><key>ToNode</key><integer>" + QByteArray::number(to) + "</integer>");
    }

    void voiceGroup(int id, int to)
    {
        element(id, "<key>Type</key><string>VoiceGroup</string><key>ToNode</key><integer>"
                        + QByteArray::number(to) + "</integer>");
    }

    void raw(const QByteArray &text)
    {
        m_buffer += text;
    }

    bool flush()
    {
        const bool written = m_file->write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        m_ok = m_ok && written;
        return m_ok;
    }

private:
    QFile *m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

} // namespace detail

// Writes the document of that shape with n as its size to the file; false
// when it could not be written.
inline bool writeDocument(Shape shape, int n, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    detail::Writer w(&file);
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>ContainerType</key>"
          "<string>StrDict</string><key>Elements</key><dict><key>ContainerType</key><string>IntDict</string>\n");
    const int columns = 300;
    switch (shape) {
    case Nodes:
        for (int i = 0; i < n; ++i)
            w.node(i + 1, i % columns, i / columns);
        break;
    case SelfEdges:
        w.node(1, 0, 0);
        for (int i = 0; i < n; ++i)
            w.edge(i + 2, 1, 1);
        break;
    case FanOut:
        w.node(1, 0, 0);
        w.node(2, 4, 4);
        for (int i = 0; i < n; ++i)
            w.edge(i + 3, 1, 2);
        break;
    case DanglingEdges:
        // Ids above every element's: no element is any edge's node.
        for (int i = 0; i < n; ++i)
            w.edge(i + 1, n + 1 + 2 * i, n + 2 + 2 * i);
        break;
    case VoiceGroups:
        w.node(1, 0, 0);
        for (int i = 0; i < n; ++i)
            w.voiceGroup(i + 2, 1);
        break;
    case NodesAndEdges:
        for (int i = 0; i < n; ++i)
            w.node(i + 1, i % columns, i / columns);
        for (int i = 0; i < n; ++i)
            w.edge(n + i + 1, i + 1, (i + 1) % n + 1);
        break;
    }
    w.raw("</dict></dict>\n</plist>\n");
    return w.flush() && file.flush();
}

} // namespace LargeDocuments

#endif
