/*
 * Reads the arguments once, from left to right, into a CommandLine. Each one is a option of the
 * program, an option of Qt that is passed over, or a file name that fills the recording or the
 * transcript. Help, version and errors return at once with an exit code and a message, so whatever
 * follows them is not looked at.
 */
#include "app/CommandLine.h"

#include <QRegularExpression>

#include "core/LocalPath.h"
#include "transcript/DraftImport.h"
#include "transcript/TranscriptFile.h"

namespace {

const QString usage = QStringLiteral("Aufruf: hearback [AUFNAHME] [TRANSKRIPT.txt]");

QString helpText()
{
    return usage + QStringLiteral(
               "\n\n"
               "Spielt eine Aufnahme ab und wiederholt dabei immer wieder einen kurzen Abschnitt,\n"
               "während man das Gesagte in das Textfeld abtippt.\n"
               "\n"
               "  AUFNAHME         Audio- oder Videodatei, geöffnet wie mit „Datei → Öffnen“\n"
               "  TRANSKRIPT.txt   Textdatei, geladen wie mit „Text → Laden“\n"
               "\n"
               "Optionen:\n"
               "  --erkennen AUFNAHME\n"
               "                   die Aufnahme öffnen und gleich ihren Entwurf erkennen, wie mit\n"
               "                   „Text → Entwurf erkennen…“ und den zuletzt gewählten Einstellungen\n"
               "  -h, --help       diese Hilfe zeigen\n"
               "  --version        die Versionsnummer zeigen\n"
               "  --               alles Weitere sind Dateinamen, auch wenn sie mit „-“ beginnen");
}

// Qt's own options, which the application object takes from the command line; those in the second list
// are followed by a value unless it is given after "=".
const QStringList qtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
const QStringList qtOptionsWithValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                        "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-style",
                                        "-stylesheet", "-display", "-geometry", "-title", "-name",
                                        "-session", "-visual", "-qmljsdebugger", "-fontengine"};

CommandLine failure(const QString &text)
{
    CommandLine result;
    // The result starts afresh, so files already read from earlier arguments are not handed on
    // with an error.
    result.exitCode = 2;
    result.message = QStringLiteral("hearback: ") + text + QStringLiteral(" ") + usage;
    return result;
}

// "scheme://…" (RFC 3986: a letter, then letters, digits, "+", "-" or "."), or a file URL without a host.
bool looksLikeAddress(const QString &argument)
{
    // The second alternative is needed for "file:/home/a.wav", whose single slash the first does
    // not match.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://|^file:/"),
                                            QRegularExpression::CaseInsensitiveOption);
    return address.match(argument).hasMatch();
}

// The file that an argument names: itself, or the path of a file URL of this machine; nothing for a web
// address. A file of that very name in the current folder ("a://b" in a folder "a:") is still a file.
std::optional<QString> localFile(const QString &argument)
{
    // The disk is asked only about names that look like an address; any other name passes
    // unchanged, even if there is no such file.
    if (!looksLikeAddress(argument) || LocalFileInfo(argument).exists())
        return argument;
    return localPathOfFileUrl(argument);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // A lone "-" is too short to be an option and counts as a file name, as does everything
        // after "--".
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == u"--") {
                optionsEnded = true;
                continue;
            }
            if (argument == u"--help" || argument == u"-h") {
                result.exitCode = 0;
                result.message = helpText();
                return result;
            }
            if (argument == u"--erkennen" || argument.startsWith(u"--erkennen=")) {
                if (result.recognise)
                    return failure(QStringLiteral("„--erkennen“ nur einmal möglich."));
                result.recognise = true;
                const bool joined = argument.contains(u'=');
                if (!joined && i + 1 >= arguments.size())
                    return failure(QStringLiteral("„--erkennen“ braucht eine Aufnahme."));
                // Only the first "=" separates, so "--erkennen=a=b.wav" names "a=b.wav". Without
                // "=", the next argument is used up here, even if it begins with "-", and the loop
                // does not see it again.
                const QString named = joined ? argument.section(u'=', 1) : arguments[++i];
                const std::optional<QString> file = localFile(named);
                // A recording named earlier is refused here too. The file goes into the recording
                // whatever its ending, so unlike a plain argument it is never sorted as a
                // transcript.
                if (!file || result.recording)
                    return failure(QStringLiteral("„--erkennen“ braucht eine Aufnahme auf diesem Rechner, „%1“ ist keine.")
                                       .arg(displayLocalPath(named)));
                result.recording = *file;
                continue;
            }
            if (argument == u"--version") {
                result.exitCode = 0;
                result.message = QStringLiteral("Hearback " HEARBACK_VERSION);
                return result;
            }
            // Qt takes its options with one dash or two.
            const QString qtName = (argument.startsWith(u"--") ? argument.mid(1) : argument).section(u'=', 0, 0);
            // By now "--platform=xcb" has been cut to "-platform", the form in which both lists
            // hold their names.
            if (qtFlags.contains(qtName))
                continue;
            if (qtOptionsWithValue.contains(qtName)) {
                // A value given as its own argument is skipped with its option; otherwise
                // "offscreen" in "-platform offscreen" would be taken for the recording. If the
                // option comes last, the step merely ends the loop.
                if (!argument.contains(u'='))
                    ++i;
                continue;
            }
            return failure(QStringLiteral("unbekannte Option „%1“.").arg(displayLocalPath(argument)));
        }
        const std::optional<QString> file = localFile(argument);
        if (!file) {
            return failure(QStringLiteral("„%1“ ist eine Webadresse. Hearback öffnet nur Dateien auf diesem Rechner.")
                               .arg(displayLocalPath(argument)));
        }
        // A draft of speech recognition goes where the transcript goes, whatever its name.
        const bool isTranscript = isTranscriptFileName(*file) || isDraftFile(*file);
        // The reference lets one test for a second file and one assignment serve both kinds. After
        // "--erkennen a.wav" a further recording therefore fails here, while a transcript is still
        // accepted.
        std::optional<QString> &slot = isTranscript ? result.transcript : result.recording;
        if (slot) {
            const QString shown = displayLocalPath(argument);
            return failure(isTranscript ? QStringLiteral("nur ein Transkript (.txt) möglich, „%1“ ist zu viel.").arg(shown)
                                        : QStringLiteral("nur eine Aufnahme möglich, „%1“ ist zu viel.").arg(shown));
        }
        slot = *file;
    }
    return result;
}
