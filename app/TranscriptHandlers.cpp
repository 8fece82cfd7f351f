// The transcript commands of the "&Text" menu. None asks for confirmation.
#include <QTextDocument>

#include "app/TForm1.h"
#include "app/TMemo.h"
#include "transcript/TranscriptFile.h"

void TForm1::Laden1Click()
{
    if (!OpenTxt.Execute(this))
        return;
    // Read first: a file that fails leaves the area as it was.
    DecodedTranscript transcript = readTranscript(OpenTxt.FileName);
    Eingabe->setPlainText(transcript.text);
    transcriptEncoding = transcript.encoding;
}

void TForm1::Speichern1Click()
{
    if (!SaveTxt.Execute(this))
        return;
    writeTranscript(SaveTxt.FileName, *Eingabe->document(), transcriptEncoding);
}

void TForm1::Leeren1Click()
{
    Eingabe->clear();
    transcriptEncoding = TranscriptEncoding::Windows1252; // a new text
}
