#pragma once
// Small binary property lists whose objects are shared many times over: a few hundred bytes
// that stand for more values than any machine holds once every reference is followed. For the
// tests of everything that reads property lists from outside.

#include <QByteArray>
#include <QList>

namespace vxtest
{

// A binary property list of the given objects (each encoded already, references one byte
// wide, so at most 255 objects); the last object is the top.
inline QByteArray binaryPlist(const QList<QByteArray> &objects)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    const int offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    auto bigEndian = [&out](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    for (quint64 offset : offsets)
        bigEndian(offset, offsetSize);
    out += QByteArray(6, '\0');
    out += char(offsetSize);
    out += char(1); // reference size
    bigEndian(quint64(objects.size()), 8);
    bigEndian(quint64(objects.size() - 1), 8);
    bigEndian(table, 8);
    return out;
}

inline QByteArray asciiObject(const QByteArray &text)
{
    QByteArray object;
    if (text.size() < 15) {
        object += char(0x50 | text.size());
    } else {
        object += char(0x5F);
        object += char(0x11); // two-byte length
        object += char((text.size() >> 8) & 0xFF);
        object += char(text.size() & 0xFF);
    }
    return object + text;
}

// An array (0xA) or dictionary (0xD: keys first, then values) marker with its count.
inline QByteArray containerMarker(char type, qint64 count)
{
    QByteArray object;
    if (count < 15) {
        object += char((type << 4) | count);
    } else {
        object += char((type << 4) | 0x0F);
        object += char(0x12); // four-byte count
        for (int i = 3; i >= 0; --i)
            object += char((count >> (8 * i)) & 0xFF);
    }
    return object;
}

// `levels` arrays, each holding the one below twice: 2^levels leaves in a few hundred bytes.
// As a document, the arrays stand under the key "nested" of a dictionary.
inline QByteArray doublingArrays(int levels, bool asDocument = false)
{
    QList<QByteArray> objects { asciiObject("x") };
    for (int i = 1; i <= levels; ++i)
        objects.append(containerMarker(0xA, 2) + char(i - 1) + char(i - 1));
    if (asDocument) {
        objects.append(asciiObject("nested"));
        objects.append(containerMarker(0xD, 1) + char(levels + 1) + char(levels));
    }
    return binaryPlist(objects);
}

// A cleaner document whose one routine repeats one big step `repeats` times:
// {"version" = version, "name" = ..., "sub_list" = ({"name" = "main", "actions" = (step, ...)})}.
inline QByteArray repeatedStepCleaner(qint64 repeats, int version = 4)
{
    QList<QByteArray> objects;
    auto add = [&objects](const QByteArray &object) {
        objects.append(object);
        return char(objects.size() - 1);
    };
    // The step: a dictionary of many parameters.
    QByteArray keys, values;
    const char identifier = add(asciiObject("identifier"));
    const char findReplace = add(asciiObject("vermilox.find.replace"));
    const char parameters = add(asciiObject("parameters"));
    QByteArray paramKeys, paramValues;
    for (int i = 0; i < 40; ++i) {
        paramKeys += add(asciiObject("parameterNumber" + QByteArray::number(i)));
        paramValues += add(asciiObject("a value that takes some room " + QByteArray::number(i)));
    }
    const char params = add(containerMarker(0xD, 40) + paramKeys + paramValues);
    const char step = add(containerMarker(0xD, 2) + identifier + parameters + findReplace + params);
    const char actions = add(containerMarker(0xA, repeats) + QByteArray(repeats, step));
    const char nameKey = add(asciiObject("name"));
    const char actionsKey = add(asciiObject("actions"));
    const char main = add(asciiObject("main"));
    const char routine = add(containerMarker(0xD, 2) + actionsKey + nameKey + actions + main);
    const char routines = add(containerMarker(0xA, 1) + routine);
    const char versionKey = add(asciiObject("version"));
    const char versionValue = add(QByteArray(1, char(0x10)) + char(version));
    const char subListKey = add(asciiObject("sub_list"));
    const char title = add(asciiObject("Repeats"));
    add(containerMarker(0xD, 3) + nameKey + subListKey + versionKey + title + routines
        + versionValue);
    return binaryPlist(objects);
}

} // namespace vxtest
