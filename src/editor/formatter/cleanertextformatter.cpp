/*
 * Turns a cleaner, or a bare list of its steps, into indented plain text for reading and logging.
 * A run clears m_workString and passes the steps to appendAtoms, which hands them one by one to
 * appendAtom. There the identifier picks a handler from actionMap, the handler reads the
 * parameters through a ParamReader into ParamEntry lines, and textResultForItem lays these out
 * under the name from atomName. The indent comes from m_level, which rises after a step that opens
 * an if block and falls before the step that closes it, so steps have to be written in their
 * stored order.
 */
#include "src/editor/formatter/cleanertextformatter.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/findtype.h"
#include "platform/core/color.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace
{

// Kept untranslated here; the places that show it pass it through tr().
const QString Undefined = QStringLiteral("<undefined>");

// Labels, value words and name formats may be translated; the text itself is the key.
QString tr(const QString &text)
{
    return vx::localized(text);
}

// Decides which values may be shown as text or read as numbers. An invalid variant, a list, a map
// and a byte array are not scalar, so the readers below treat them like a missing key.
bool isScalar(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A string as it is, a number or boolean as its description; anything else counts as missing.
QString scalarText(const QVariant &value, const QString &missing)
{
    if (!isScalar(value))
        return missing;
    return vx::describe(value);
}

// The type has to match exactly. QVariant's own toMap() would also convert some other types, while
// here anything but a QVariantMap becomes an empty map, so callers can look up keys without
// checking first.
QVariantMap mapValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Same rule as mapValue: a QStringList, which toList() would convert, yields an empty list.
QVariantList listValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// Unlike scalarText, a number is not turned into text here, so an identifier or routine name
// stored as a number reads as empty.
QString stringValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// One line of a step's parameters: a label and a value, a whole line, or a find list.
struct ParamEntry {
    // Decides the layout in textResultForItem: String prints "name: value", Custom prints the
    // value alone because it already holds its label, and Array prints the name followed by the
    // pairs.
    enum Kind { String, Custom, Array };
    QString name;
    QString value;
    QList<QPair<QString, QString>> pairs; // the find list of an Array entry
    Kind kind = String;
};
using ParamEntries = QList<ParamEntry>;

// Reads a step's parameters by kind; a value of the wrong type reads as missing.
class ParamReader
{
public:
    explicit ParamReader(const QVariantMap &params)
        : m_params(params)
    {
    }

    const QVariantMap &params() const { return m_params; }
    QVariant raw(const QString &key) const { return m_params.value(key); }
    // Filters out non-scalar values by returning an invalid variant, which integerValue and
    // boolValue then read as 0 and false.
    QVariant scalar(const QString &key) const
    {
        const QVariant value = m_params.value(key);
        return isScalar(value) ? value : QVariant();
    }

    qint64 integerValue(const QString &key) const
    {
        const QVariant value = scalar(key);
        // The value is wrapped in a map of one entry so that the shared DictionaryUtilities
        // conversion does the work. A missing or non-scalar value gives 0, which indexWord in turn
        // takes as the first word of its list.
        return value.isValid() ? DictionaryUtilities::integerForKey({ { key, value } }, key) : 0;
    }
    bool boolValue(const QString &key) const
    {
        const QVariant value = scalar(key);
        return value.isValid() && DictionaryUtilities::boolForKey({ { key, value } }, key);
    }

    QString text(const QString &key) const { return scalarText(raw(key), QString()); }
    QString yesNo(const QString &key) const
    {
        return tr(boolValue(key) ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    QString integer(const QString &key) const { return QString::number(integerValue(key)); }
    // The group number is written the way a replacement pattern refers to it: 2 gives "$2", and a
    // missing value gives "$0".
    QString captureGroup(const QString &key) const { return vx::format("$%ld", integerValue(key)); }
    QString description(const QString &key) const { return vx::describe(raw(key)); }
    QString checkbox(const QString &key) const
    {
        return boolValue(key) ? QStringLiteral("[X]") : QStringLiteral("[ ]");
    }

    QString findType(const QString &key) const
    {
        // A number that belongs to neither kind is shown as "error" instead of being passed off as
        // one of them.
        switch (integerValue(key)) {
        case qint64(FindType::PlainText):
            return tr(QStringLiteral("textual"));
        case qint64(FindType::RegularExpression):
            return tr(QStringLiteral("regex"));
        default:
            return tr(QStringLiteral("error"));
        }
    }

    // The word the stored index picks from the list; "<undefined>" outside it.
    QString indexWord(const QString &key, const QStringList &words) const
    {
        const qint64 index = integerValue(key);
        // An empty word marks a gap in the numbering, so an index that lands on it is treated like
        // one outside the list.
        if (index < 0 || index >= words.size() || words.at(index).isEmpty())
            return tr(Undefined);
        return tr(words.at(index));
    }

    // Colours are expected as encoded bytes. A value of another type is described as it stands, so
    // the reader sees what is stored instead of a colour it does not hold.
    QString colour(const QString &key) const
    {
        const QVariant value = raw(key);
        if (value.isValid() && value.typeId() != QMetaType::QByteArray)
            return vx::describe(value);
        // Missing data and data that does not decode are black.
        return colourName(DictionaryUtilities::colorForKey(m_params, key));
    }

    // Joins the search options with commas. A regular expression shows its flags as letters, a
    // plain search shows words, and the stored type decides which keys are read.
    QString findOptions() const
    {
        const bool ignoreCase = boolValue(QStringLiteral("ignore_case"));
        QStringList parts;
        if (isRegularExpressionType(integerValue(QStringLiteral("type")))) {
            const qint64 flags = integerValue(QStringLiteral("regex_flags"));
            // Case can be ignored through the flag bit or through the separate ignore_case
            // setting; testing both together keeps the "i" from appearing twice.
            if ((flags & 2) || ignoreCase)
                parts << QStringLiteral("i");
            // The array fixes the order of the letters, whatever the order of the bits. Flags of
            // 26 are 16 + 8 + 2 and give "i,m,s"; flags of 36 are 32 + 4 and give "w,x".
            const std::pair<qint64, const char *> letters[]
                = { { 16, "m" }, { 8, "s" }, { 32, "w" }, { 4, "x" } };
            for (const auto &[bit, letter] : letters)
                if (flags & bit)
                    parts << QString::fromLatin1(letter);
        } else {
            if (ignoreCase)
                parts << tr(QStringLiteral("ignore case"));
            // With ignore_case set and a granularity of 2 the result is "ignore case,whole word".
            // A missing granularity reads as 0 and ends up as "contains".
            switch (integerValue(QStringLiteral("granularity"))) {
            case 1:
                parts << tr(QStringLiteral("starts with"));
                break;
            case 2:
                parts << tr(QStringLiteral("whole word"));
                break;
            case 3:
                parts << tr(QStringLiteral("ends with"));
                break;
            default:
                parts << tr(QStringLiteral("contains"));
                break;
            }
        }
        return parts.join(QLatin1Char(','));
    }

    // Reads the find and replace pairs in their stored order. An entry that is not a map is
    // skipped, while a map without one of the two keys stays in the list with an empty text for
    // it.
    QList<QPair<QString, QString>> findList(const QString &key) const
    {
        QList<QPair<QString, QString>> pairs;
        for (const QVariant &item : listValue(raw(key))) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap pair = item.toMap();
            pairs.append({ scalarText(pair.value(QStringLiteral("find")), QString()),
                scalarText(pair.value(QStringLiteral("replace")), QString()) });
        }
        return pairs;
    }

    // The value of a name or family, shown like "%@" shows it.
    QString formatValue(const QString &key) const
    {
        return scalarText(raw(key), QStringLiteral("(null)"));
    }

    // Builds a whole line such as "[X] font family: Helvetica". The box shows whether the setting
    // is in use, and the value is printed even when the box is empty. The label has to arrive
    // translated.
    QString fontFamily(const QString &label, const QString &key) const
    {
        return vx::format(
            "%@ %@: %@", checkbox(QStringLiteral("use_family")), label, formatValue(key));
    }
    QString fontName(const QString &label, const QString &key) const
    {
        return vx::format(
            "%@ %@: %@", checkbox(QStringLiteral("use_fontname")), label, formatValue(key));
    }
    // The key is only compared, not looked up: "preview_ignore_plain" leaves the Plain box out,
    // and any other key keeps it. The boxes themselves come from fixed parameter names.
    QString typeface(const QString &label, const QString &key) const
    {
        QString line = vx::format("%@ %@: ", checkbox(QStringLiteral("use_typeface")), label);
        if (key != QLatin1String("preview_ignore_plain"))
            line += vx::format(
                "%@%@ ", checkbox(QStringLiteral("font_plain")), tr(QStringLiteral("Plain")));
        line += vx::format(
            "%@%@ ", checkbox(QStringLiteral("font_bold")), tr(QStringLiteral("Bold")));
        line += vx::format(
            "%@%@ ", checkbox(QStringLiteral("font_italic")), tr(QStringLiteral("Italic")));
        return line;
    }
    QString fontSize(const QString &label) const
    {
        return vx::format("%@ %@: %@", checkbox(QStringLiteral("use_size")), label,
            formatValue(QStringLiteral("font_size")));
    }

    // Prefers the name of a named colour and falls back to hexadecimal RGB.
    static QString colourName(const vx::Color &color)
    {
        if (color.space() == vx::Color::Space::Named && !color.colorName().isEmpty())
            return color.colorName();
        const vx::Color rgb = color.toCalibratedRgb();
        // Scales a component from 0–1 to 0–255 and clamps it, since a converted colour can lie
        // outside that range and would need more than two digits. Red 1.0, green 0.5 and blue 0.0
        // become 255, 128 and 0, shown as "#FF8000".
        const auto byte = [](double c) { return qint64(qBound(0, qRound(c * 255.0), 255)); };
        return vx::format("#%02lX%02lX%02lX", byte(rgb.red()), byte(rgb.green()), byte(rgb.blue()));
    }

private:
    QVariantMap m_params;
};

// Translates the label but not the value, so a handler has to translate value words itself, as
// indexWord and yesNo do. The label is the lookup key exactly as written, trailing spaces
// included.
ParamEntry stringEntry(const QString &label, const QString &value)
{
    return { tr(label), value, {}, ParamEntry::String };
}

// For a line that already carries its label and checkbox; the label inside it must be translated
// before it gets here.
ParamEntry customEntry(const QString &value)
{
    return { QString(), value, {}, ParamEntry::Custom };
}

// Shortens the literals in the handlers below. It reads Latin-1, so labels and parameter names
// given through it must stay within that set.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

using Handler = ParamEntries (*)(const ParamReader &);

// For steps whose name line says it all; without this entry in the table they would fall to
// handleAction and list their raw parameters.
ParamEntries handleActionNoParams(const ParamReader &)
{
    return {};
}

ParamEntries handleFind(const ParamReader &p)
{
    return { stringEntry(key("type"), p.findType(key("type"))),
        stringEntry(key("options"), p.findOptions()), stringEntry(key("find"), p.text(key("find"))),
        stringEntry(key("replace"), p.text(key("replace"))) };
}

// The type and options are read once for the step and hold for the whole list; the pairs follow as
// one Array entry.
ParamEntries handleFindBulk(const ParamReader &p)
{
    ParamEntry list;
    list.kind = ParamEntry::Array;
    list.name = tr(key("find list:"));
    list.pairs = p.findList(key("find_array"));
    return { stringEntry(key("type"), p.findType(key("type"))),
        stringEntry(key("options"), p.findOptions()), list };
}

ParamEntries handleFindRepeating(const ParamReader &p)
{
    return { stringEntry(key("find"), p.text(key("find"))),
        stringEntry(key("replace"), p.text(key("replace"))),
        stringEntry(key("occurrences"), p.integer(key("occurrences"))) };
}

ParamEntries handleTitlecase(const ParamReader &p)
{
    // The position in the list is the stored number: 0 or a missing value shows "Replace", 1 shows
    // "Extend".
    const QStringList append = { key("Replace"), key("Extend") };
    return { stringEntry(key("small words option"), p.indexWord(key("small_words_append"), append)),
        stringEntry(key("small words list"), p.text(key("small_words_list"))),
        stringEntry(key("special words option"), p.indexWord(key("special_words_append"), append)),
        stringEntry(key("special words list"), p.text(key("special_words_list"))) };
}

ParamEntries handleRewrapText(const ParamReader &p)
{
    return { stringEntry(key("wrap text at"), p.integer(key("wrap_amount"))) };
}

ParamEntries handleQuoteText(const ParamReader &p)
{
    return { stringEntry(key("quote level"), p.integer(key("quote_level"))),
        stringEntry(key("wrap text at"), p.integer(key("wrap_amount"))),
        stringEntry(key("before"), p.text(key("quote_prefix"))),
        stringEntry(key("marker"), p.text(key("quote_marker"))),
        stringEntry(key("after "), p.text(key("quote_postfix"))) };
}

ParamEntries handleInsertText(const ParamReader &p)
{
    // The stored number picks the place: 0 is "Before Text", 1 "Replace Text" and 2 "After Text".
    return { stringEntry(key("text"), p.text(key("text_value"))),
        stringEntry(key("where"),
            p.indexWord(
                key("where"), { key("Before Text"), key("Replace Text"), key("After Text") })) };
}

ParamEntries handleTagText(const ParamReader &p)
{
    return { stringEntry(key("open"), p.text(key("open_tag"))),
        stringEntry(key("close"), p.text(key("close_tag"))) };
}

ParamEntries handleExtractText(const ParamReader &p)
{
    return { stringEntry(key("regex pattern"), p.text(key("find"))),
        stringEntry(key("options"), p.findOptions()),
        stringEntry(key("append"), p.yesNo(key("append_result"))),
        stringEntry(key("capture group"), p.captureGroup(key("capture_group"))) };
}

ParamEntries handleGrabChars(const ParamReader &p)
{
    return { stringEntry(key("count"), p.integer(key("count"))) };
}

ParamEntries handleGrabMidChars(const ParamReader &p)
{
    return { stringEntry(key("starting at"), p.integer(key("start_pos"))),
        stringEntry(key("count"), p.integer(key("count"))) };
}

ParamEntries handleHyperlinksToText(const ParamReader &p)
{
    return { stringEntry(key("text pattern"), p.text(key("result_pattern"))) };
}

// The three labels are padded to eleven characters so that the colons line up in a fixed-width
// font. The padding belongs to the translation key, so changing it changes the lookup too.
ParamEntries handleFontFamily(const ParamReader &p)
{
    return { customEntry(p.fontFamily(tr(key("font family")), key("font_family"))),
        customEntry(p.typeface(tr(key("typeface   ")), key("use_typeface"))),
        customEntry(p.fontSize(tr(key("size       ")))) };
}

// Same layout as handleFontFamily, with the labels padded to the ten characters of "exact font".
ParamEntries handleFontExact(const ParamReader &p)
{
    return { customEntry(p.fontName(tr(key("exact font")), key("font_name"))),
        customEntry(p.typeface(tr(key("typeface  ")), key("use_typeface"))),
        customEntry(p.fontSize(tr(key("size      ")))) };
}

ParamEntries handleFontAdjSize(const ParamReader &p)
{
    const QVariant size = p.scalar(key("font_size"));
    QString value = vx::describe(size);
    // A positive adjustment gets an explicit sign, so 2 shows as "+2" while -2 already carries its
    // own.
    if (p.integerValue(key("font_size")) > 0)
        value.prepend(QLatin1Char('+'));
    return { stringEntry(key("adjustment"), value) };
}

ParamEntries handleLineAttribute(const ParamReader &p)
{
    // The words sit at their stored numbers: 0 None, 1 Single, 2 Thick and 9 Double. The six empty
    // strings fill 3 to 8, which indexWord shows as "<undefined>"; removing one would shift Double
    // off its number.
    const QStringList styles = { key("None"), key("Single"), key("Thick"), QString(), QString(),
        QString(), QString(), QString(), QString(), key("Double") };
    const QStringList patterns
        = { key("Solid"), key("Dot"), key("Dash"), key("DashDot"), key("DashDotDot") };
    return { stringEntry(key("style  "), p.indexWord(key("line_style"), styles)),
        stringEntry(key("pattern"), p.indexWord(key("line_pattern"), patterns)),
        stringEntry(key("color  "), p.colour(key("line_color"))) };
}

ParamEntries handleSubSuperScript(const ParamReader &p)
{
    return { stringEntry(key("type"),
        p.indexWord(key("script_type"), { key("None"), key("Superscript"), key("Subscript") })) };
}

// Takes every parameter except use_color to be a colour, so the handler does not depend on the
// parameter name and serves both the text colour and the background colour step.
ParamEntries handleColorAction(const ParamReader &p)
{
    ParamEntries entries;
    for (auto it = p.params().cbegin(); it != p.params().cend(); ++it)
        if (it.key() != QLatin1String("use_color"))
            entries.append(stringEntry(key("color"), p.colour(it.key())));
    return entries;
}

QString nameForAttributeTagValue(qint64 tag)
{
    // The tags are sparse, so they are looked up in a hash and not by position. A tag outside the
    // table, including the 0 that a missing value gives, shows as "None".
    static const QHash<qint64, const char *> names = {
        { 100, "Foreground Color" },
        { 101, "Background Color" },
        { 200, "Underline Style (Any)" },
        { 201, "Underline Single" },
        { 202, "Underline Double" },
        { 203, "Underline Thick" },
        { 250, "Underline Color" },
        { 300, "Strikethrough Style (Any)" },
        { 301, "Strikethrough Single" },
        { 302, "Strikethrough Double" },
        { 303, "Strikethrough Thick" },
        { 350, "Strikethrough Color" },
        { 400, "Super/Subscript" },
        { 401, "Superscript" },
        { 402, "Subscript" },
        { 500, "Attachment" },
        { 600, "Link" },
        { 700, "Shadow" },
    };
    return tr(QString::fromLatin1(names.value(tag, "None")));
}

ParamEntries handleCharAttribute(const ParamReader &p)
{
    return { stringEntry(
        key("attribute"), nameForAttributeTagValue(p.integerValue(key("attribute_tag")))) };
}

ParamEntries handleLinePrefixSuffix(const ParamReader &p)
{
    return { stringEntry(key("value"), p.text(key("text_value"))) };
}

ParamEntries handleSort(const ParamReader &p)
{
    return { stringEntry(
        key("order"), p.indexWord(key("direction"), { key("Ascending"), key("Descending") })) };
}

ParamEntries handleIfTextMatches(const ParamReader &p)
{
    return { stringEntry(key("type"), p.findType(key("type"))),
        stringEntry(key("options"), p.findOptions()), stringEntry(key("find"), p.text(key("find"))),
        stringEntry(key("use capture"), p.captureGroup(key("capture_group"))) };
}

// Reuses the lines of handleFontFamily, but the special key makes typeface() leave out the Plain
// box.
ParamEntries handleIfFontMatches(const ParamReader &p)
{
    return { customEntry(p.fontFamily(tr(key("font family")), key("font_family"))),
        customEntry(p.typeface(tr(key("typeface   ")), key("preview_ignore_plain"))),
        customEntry(p.fontSize(tr(key("size       ")))) };
}

ParamEntries handleLimitMatches(const ParamReader &p)
{
    return { stringEntry(key("limit"), p.integer(key("count"))) };
}

ParamEntries handleSkipMatches(const ParamReader &p)
{
    return { stringEntry(key("skip"), p.integer(key("count"))) };
}

// Steps the table does not know: one line per parameter, unless the step says it has none.
ParamEntries handleAction(const ParamReader &p)
{
    ParamEntries entries;
    if (p.boolValue(key("noparams")))
        return entries;
    // A QVariantMap iterates in key order, so the same step gives the same lines each time. The
    // labels are the raw parameter names, without translation.
    for (auto it = p.params().cbegin(); it != p.params().cend(); ++it)
        entries.append({ it.key(), vx::describe(it.value()), {}, ParamEntry::String });
    return entries;
}

// Maps step identifiers to their handlers. The table is built on the first call and shared
// afterwards. A new kind of step needs an entry here only if the generic lines of handleAction do
// not suit it.
const QHash<QString, Handler> &actionMap()
{
    static const QHash<QString, Handler> map = [] {
        QHash<QString, Handler> m;
        const auto add = [&m](std::initializer_list<const char *> ids, Handler handler) {
            for (const char *id : ids)
                m.insert(QString::fromLatin1(id), handler);
        };
        add({ "vermilox.applycleaner", "vermilox.applycleaner.static", "vermilox.text.delete",
                "vermilox.if.end", "vermilox.modify.results.invert", "vermilox.run.workflow",
                "vermilox.run.gosub" },
            handleActionNoParams);
        add({ "vermilox.find", "vermilox.find.regex" }, handleFind);
        add({ "vermilox.find.multiple", "vermilox.find.multiple.assignlinks" }, handleFindBulk);
        add({ "vermilox.find.repeating" }, handleFindRepeating);
        add({ "vermilox.text.titlecase" }, handleTitlecase);
        add({ "vermilox.text.wrap" }, handleRewrapText);
        add({ "vermilox.text.quote" }, handleQuoteText);
        add({ "vermilox.text.insert" }, handleInsertText);
        add({ "vermilox.text.tag" }, handleTagText);
        add({ "vermilox.text.extract" }, handleExtractText);
        add({ "vermilox.text.leftchars", "vermilox.text.rightchars" }, handleGrabChars);
        add({ "vermilox.text.midchars" }, handleGrabMidChars);
        add({ "vermilox.text.hyperlinks2text" }, handleHyperlinksToText);
        add({ "vermilox.style.text.font" }, handleFontFamily);
        add({ "vermilox.style.text.exactfont" }, handleFontExact);
        add({ "vermilox.style.text.adjustsize" }, handleFontAdjSize);
        add({ "vermilox.style.text.underline", "vermilox.style.text.strikethru" },
            handleLineAttribute);
        add({ "vermilox.style.text.superscript" }, handleSubSuperScript);
        add({ "vermilox.style.text.color", "vermilox.style.backcolor" }, handleColorAction);
        add({ "vermilox.style.attribute.remove", "vermilox.if.match.attribute" },
            handleCharAttribute);
        add({ "vermilox.line.prefix.add", "vermilox.line.prefix.remove", "vermilox.line.suffix.add",
                "vermilox.line.suffix.remove" },
            handleLinePrefixSuffix);
        add({ "vermilox.line.sort" }, handleSort);
        add({ "vermilox.if.match.text" }, handleIfTextMatches);
        add({ "vermilox.if.match.font" }, handleIfFontMatches);
        add({ "vermilox.modify.results.limit" }, handleLimitMatches);
        add({ "vermilox.modify.results.skip" }, handleSkipMatches);
        return m;
    }();
    return map;
}

// The name a step is shown by: three kinds are named after what they run, the rest come from
// the step catalogue's string table (the identifier itself when it has no entry).
QString atomName(const QString &identifier, const ParamReader &p)
{
    if (identifier == QLatin1String("vermilox.applycleaner")
        || identifier == QLatin1String("vermilox.applycleaner.static")) {
        // The hint is preferred over cleaner_name, but only when it is a scalar; a hint of another
        // type counts as absent. If neither can be shown, the name reads "(null)".
        const QVariant hint = p.scalar(key("cleaner_name_hint"));
        // The translated text itself serves as the format, so a translation has to keep the "%@"
        // placeholder. The same holds for the two formats below.
        return vx::format(qPrintable(tr(key("Apply Cleaner: %@"))),
            scalarText(
                hint.isValid() ? hint : p.raw(key("cleaner_name")), QStringLiteral("(null)")));
    }
    if (identifier == QLatin1String("vermilox.run.workflow")) {
        QString name = p.text(key("workflow_name"));
        // A missing name and an empty one both become "<undefined>" here, whereas a missing
        // subroutine name below shows as "(null)".
        if (name.isEmpty())
            name = tr(Undefined);
        return vx::format(qPrintable(tr(key("Run Automator Workflow: %@"))), name);
    }
    if (identifier == QLatin1String("vermilox.run.gosub"))
        return vx::format(
            qPrintable(tr(key("Call Subroutine: %@"))), p.formatValue(key("subroutine_name")));
    return vx::localized(identifier, QStringLiteral("ActionData"));
}

// Lays out one step as unindented lines; appendAtom adds the indent. A disabled step is a single
// "~" line, a collapsed one a single "-" line, and an open one has its parameters below it behind
// a bar. For example, "- Find" is followed by "| type: textual".
QStringList textResultForItem(
    const QString &name, bool enabled, bool collapsed, const ParamEntries &params)
{
    QStringList lines;
    if (!name.isEmpty()) {
        if (!enabled) {
            lines << QStringLiteral("~ ") + name + tr(key(" (disabled)"));
            return lines;
        }
        lines << QStringLiteral("- ") + name + (collapsed ? tr(key(" (collapsed)")) : QString());
    }
    // Tested again because a step with an empty name skips the block above, and its parameters
    // must still stay hidden when it is disabled or collapsed.
    if (!enabled || collapsed)
        return lines;
    const QString bar = QStringLiteral("| ");
    for (const ParamEntry &entry : params) {
        switch (entry.kind) {
        case ParamEntry::String:
            lines << bar + entry.name + QStringLiteral(": ") + entry.value;
            break;
        case ParamEntry::Custom:
            lines << bar + entry.value;
            break;
        case ParamEntry::Array:
            lines << bar + entry.name;
            for (qsizetype i = 0; i < entry.pairs.size(); ++i) {
                // The bare bars separate one pair from the next, so they come before every pair
                // but the first. Two pairs give five lines below the list's name.
                if (i > 0)
                    lines << bar + bar;
                lines << bar + bar + vx::format("%@: %@", tr(key("find")), entry.pairs.at(i).first);
                lines << bar + bar
                        + vx::format("%@: %@", tr(key("replace")), entry.pairs.at(i).second);
            }
            break;
        }
    }
    return lines;
}

} // namespace

// Prepares 15 runs of 12 spaces, 180 in all, from which whiteSpaceForCurrentLevel cuts the indent.
// At three spaces a level that covers 60 levels; left() returns the whole run when asked for more.
CleanerTextFormatter::CleanerTextFormatter()
{
    const QString twelve(12, QLatin1Char(' '));
    for (int i = 0; i < 15; ++i)
        m_whitespace += twelve;
}

QString CleanerTextFormatter::formatRecipackDictionary(const QVariantMap &cleaner)
{
    return CleanerTextFormatter().formatFromDictionary(cleaner);
}

QString CleanerTextFormatter::formatRecipackActions(const QVariantList &atoms)
{
    // A fresh formatter for each call keeps the text and the level of one run out of the next.
    CleanerTextFormatter formatter;
    formatter.setLevel(0);
    return formatter.formatFromActionList(atoms);
}

void CleanerTextFormatter::logRecipackDictionary(const QVariantMap &cleaner)
{
    // The text goes in as an argument and not as the format, so percent signs in a cleaner's steps
    // are not read as placeholders.
    vx::log("Cleaner Defn:\n\n%@", formatRecipackDictionary(cleaner));
}

// Writes five header lines, then the steps of the first routine named "main". Other routines are
// not printed. If "main" is absent or its actions are not a list, the header lines are the whole
// result.
QString CleanerTextFormatter::formatFromDictionary(const QVariantMap &cleaner)
{
    m_workString.clear();
    const auto header = [&](const char *label, const char *field) {
        // A missing field or one that is not a scalar still gets its line, with "(null)" as the
        // value.
        appendLabel(QString::fromLatin1(label),
            scalarText(cleaner.value(QString::fromLatin1(field)), QStringLiteral("(null)")));
    };
    header("* name", "name");
    header("* author", "author");
    header("* requires", "min_required");
    header("* uuid", "uuid");
    header("* description", "description");

    for (const QVariant &item : listValue(cleaner.value(QStringLiteral("sub_list")))) {
        const QVariantMap routine = mapValue(item);
        if (stringValue(routine.value(QStringLiteral("name"))) != QLatin1String("main"))
            continue;
        const QVariant actions = routine.value(QStringLiteral("actions"));
        // Ends the search instead of going on to a later routine of the same name.
        if (actions.typeId() != QMetaType::QVariantList)
            break;
        // The last header line has already ended, so this and the next call leave two blank lines
        // before the steps.
        appendReturn();
        appendString(QStringLiteral("\n"));
        appendAtoms(actions.toList());
        appendReturn();
        break;
    }
    return QString(m_workString);
}

// Formats steps without a header. Indenting starts at the level the formatter already has, which
// is why formatRecipackActions sets it to 0 first.
QString CleanerTextFormatter::formatFromActionList(const QVariantList &atoms)
{
    m_workString.clear();
    appendAtoms(atoms);
    appendReturn();
    return QString(m_workString);
}

void CleanerTextFormatter::appendAtoms(const QVariantList &atoms)
{
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        // A crafted file can repeat one big step many times over; the text stays readable,
        // and its size bounded, by leaving out what does not fit.
        if (m_workString.size() >= MaximumOutputLength) {
            appendReturn();
            // Counts the step at this index among those left out, as it has not been written:
            // stopping at index 7 of 10 reports 3. The limit is tested before a step, so the step
            // that crosses it is still written whole.
            appendLine(vx::format("\u2026 %ld more steps are left out.", atoms.size() - i));
            return;
        }
        // An item that is not a map turns into an empty one, which has no "enabled" value and so
        // counts as a disabled step.
        appendAtom(mapValue(atoms.at(i)));
    }
}

void CleanerTextFormatter::appendAtom(const QVariantMap &atom)
{
    const QString identifier = stringValue(atom.value(QStringLiteral("identifier")));
    const bool closesBlock = identifier.endsWith(QLatin1String("if.end"));
    // The level drops before the closing step is written, so it lines up with the step that opened
    // the block. Stopping at 0 keeps a stray closing step from making the level negative and
    // spoiling the indent of later blocks.
    if (closesBlock)
        m_level = std::max<qint64>(m_level - 1, 0);

    const ParamReader atomReader(atom);
    // A step without this value reads as false and is shown as disabled.
    const bool enabled = atomReader.boolValue(QStringLiteral("enabled"));
    const bool collapsed = atomReader.boolValue(QStringLiteral("collapsed"));
    const ParamReader params(mapValue(atom.value(QStringLiteral("parameters"))));
    ParamEntries entries;
    // Parameters are read only when they will be printed. The lookup falls back to handleAction
    // for an identifier the table does not hold.
    if (enabled && !collapsed)
        entries = actionMap().value(identifier, handleAction)(params);

    for (const QString &line :
        textResultForItem(atomName(identifier, params), enabled, collapsed, entries))
        appendLine(line);
    appendReturn();

    // Raised only after the step is written, so an opening step at level 0 has no indent and the
    // next step gets three spaces. This happens for disabled and collapsed steps too; otherwise
    // their closing step would lower the level of the block around them.
    if (identifier.startsWith(QLatin1String("vermilox.if")) && !closesBlock)
        ++m_level;
}

void CleanerTextFormatter::appendStringRaw(const QString &text)
{
    m_workString += text;
}

// Adds the indent but no line break; appendLine is the variant that ends the line.
void CleanerTextFormatter::appendString(const QString &text)
{
    m_workString += whiteSpaceForCurrentLevel();
    m_workString += text;
}

void CleanerTextFormatter::appendLine(const QString &text)
{
    appendString(text);
    m_workString += QLatin1Char('\n');
}

void CleanerTextFormatter::appendReturn()
{
    m_workString += QLatin1Char('\n');
}

// Ignores the current level, so the header lines start at the left edge.
void CleanerTextFormatter::appendLabel(const QString &label, const QString &value)
{
    m_workString += vx::format("%@: %@\n", label, value);
}

QString CleanerTextFormatter::whiteSpaceForCurrentLevel() const
{
    // Only the indent is capped, not m_level itself, so blocks nested deeper than the cap still
    // return to the right level as they close. Level 2 gives six spaces.
    const qint64 level = std::clamp<qint64>(m_level, 0, MaximumIndentLevel);
    return m_whitespace.left(level * 3);
}
