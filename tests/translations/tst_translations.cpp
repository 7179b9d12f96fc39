// The translation compiled into the program is the one in the .ts file, message by message, and
// every Russian text keeps the placeholders and the markup of its English text.

#include <QtTest>

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/settingsdialog.h"
#include "core/resources.h"

namespace {

struct Message
{
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
    QStringList translations; // one text, or the plural forms
};

// Stream-reads the .ts XML and keeps a context from the latest <name> element, so each message
// takes the context it sits in. An unopened file gives an empty list, which initTestCase then
// rejects through its size check.
QList<Message> readMessages(const QString &tsFile)
{
    QList<Message> messages;
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Each <message> starts afresh: it takes the current context and clears the source,
            // the comment and any earlier forms.
            message = Message{context, {}, {}, xml.attributes().value("numerus") == QLatin1String("yes"), {}};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("numerusform")) {
            message.translations << xml.readElementText();
            // A plural message is added only once its third form is read, matching the three
            // PluralSamples, so one with fewer forms is never checked.
            if (message.translations.size() == 3)
                messages << message;
        } else if (name == QLatin1String("translation") && !message.numerus) {
            message.translations << xml.readElementText();
            messages << message;
        }
    }
    return messages;
}

// The plural form the Russian rules pick for 1, 2 and 5.
const int PluralSamples[3] = {1, 2, 5};

// Takes the list by value and returns it sorted, so the comparisons below ignore order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives the chosen capture group of every match in order, with 0 meaning the whole match.
QStringList matches(const QRegularExpression &pattern, const QString &text, int group)
{
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(group);
    return found;
}

// "%L1 of %2, %1" gives ["1", "2"]: dropping duplicates lets a translation repeat or leave out a
// repeated placeholder. "%n" is captured as "n".
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?(\\d+|n)"));
    QStringList found = matches(pattern, text, 1);
    found.removeDuplicates();
    return sorted(found);
}

// Duplicates and attribute text are kept, so a translation must repeat each listed tag, attributes
// included, as often as the source does.
QStringList markup(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("</?(?:a|b|i|u|s|br|p|qt|html|body|span|font|nobr|tt|code|pre|li|ul|ol|"
                           "table|tr|td|th|h[1-6]|div|img|center|hr|big|small|sub|sup|em|strong)\\b[^>]*>"),
            QRegularExpression::CaseInsensitiveOption);
    return sorted(matches(pattern, text, 0));
}

QString describe(const Message &message)
{
    return message.context + ": \"" + message.source + '"';
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    QList<Message> m_messages;
    QTranslator m_translator;

private slots:
    void initTestCase()
    {
        m_messages = readMessages(TESTS_SOURCE_DIR "/../translations/Ambrelix_ru.ts");
        QVERIFY(m_messages.size() > 100);
        // The compiled translation is read from the resources, so they are registered before the
        // load below.
        initAmbrelixResources();
        QVERIFY(m_translator.load(":/lang/Ambrelix_ru"));
    }

    void embeddedTranslationIsTheFile()
    {
        QStringList faults;
        for (const Message &message : qAsConst(m_messages)) {
            const QByteArray context = message.context.toUtf8(), source = message.source.toUtf8(),
                             comment = message.comment.toUtf8();
            // A message without a comment is looked up with no disambiguation at all.
            const char *disambiguation = message.comment.isEmpty() ? nullptr : comment.constData();
            for (int form = 0; form < message.translations.size(); ++form) {
                // Form 0 is asked for with n = 1, form 1 with 2 and form 2 with 5. Other messages
                // pass -1.
                const int n = message.numerus ? PluralSamples[form] : -1;
                const QString shown = m_translator.translate(context, source, disambiguation, n);
                if (shown != message.translations.at(form))
                    faults << describe(message) + " gives \"" + shown + '"';
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void russianKeepsPlaceholdersAndMarkup()
    {
        QStringList faults;
        for (const Message &message : qAsConst(m_messages)) {
            QStringList wanted = placeholders(message.source);
            // Every plural text must carry %n even if the English lacks it: a source "%1 files"
            // wants ["1", "n"].
            if (message.numerus && !wanted.contains("n"))
                wanted = sorted(wanted << "n");
            for (const QString &russian : message.translations) {
                // Only the first fault of each text is reported: a missing text, then its
                // placeholders, then its markup.
                if (russian.isEmpty())
                    faults << describe(message) + " has no Russian text";
                else if (placeholders(russian) != wanted)
                    faults << describe(message) + " loses or adds a placeholder: \"" + russian + '"';
                else if (markup(russian) != markup(message.source))
                    faults << describe(message) + " changes the markup: \"" + russian + '"';
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Each language is offered under its own name, whatever the interface language is.
    void languageNamesStayInTheirOwnLanguage()
    {
        // The interface language is Russian while the dialog exists. It is set back to English
        // after the inner block destroys the dialog.
        SettingsDialog::setLanguage(QLocale::Russian);
        {
            SettingsDialog dialog;
            auto *language = dialog.findChild<QComboBox *>("cbChangeLanguage");
            // Only item 0 follows the interface language; items 1 and 2 keep their native names.
            QCOMPARE(language->itemText(0), QCoreApplication::translate("SettingsDialog", "Default"));
            QVERIFY(language->itemText(0) != QLatin1String("Default"));
            QCOMPARE(language->itemText(1), QString("English"));
            QCOMPARE(language->itemText(2), QString::fromUtf8("Русский"));
        }
        SettingsDialog::setLanguage(QLocale::English);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
