#include "app/CommandLine.h"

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
    result.exitCode = 2;
    result.message = QStringLiteral("hearback: ") + text + QStringLiteral(" ") + usage;
    return result;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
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
            if (argument == u"--version") {
                result.exitCode = 0;
                result.message = QStringLiteral("Hearback " HEARBACK_VERSION);
                return result;
            }
            // Qt takes its options with one dash or two.
            const QString qtName = (argument.startsWith(u"--") ? argument.mid(1) : argument).section(u'=', 0, 0);
            if (qtFlags.contains(qtName))
                continue;
            if (qtOptionsWithValue.contains(qtName)) {
                if (!argument.contains(u'='))
                    ++i;
                continue;
            }
            return failure(QStringLiteral("unbekannte Option „%1“.").arg(argument));
        }
        // A draft of speech recognition goes where the transcript goes, whatever its name.
        const bool isTranscript = isTranscriptFileName(argument) || isDraftFile(argument);
        std::optional<QString> &slot = isTranscript ? result.transcript : result.recording;
        if (slot) {
            return failure(isTranscript ? QStringLiteral("nur ein Transkript (.txt) möglich, „%1“ ist zu viel.").arg(argument)
                                        : QStringLiteral("nur eine Aufnahme möglich, „%1“ ist zu viel.").arg(argument));
        }
        slot = argument;
    }
    return result;
}
