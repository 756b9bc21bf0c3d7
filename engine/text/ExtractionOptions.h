// The settings of page-text extraction that callers hand through the facade to the page
// reader.
#pragma once

namespace Orvane {

// Text-extraction settings handed through to the page-level reader. All but ReadForms belong
// to the laid-out outputs (Options 3 to 8), which this engine does not make: nothing reads
// them, and they keep the values they start with. WordGap in particular is not the word break
// of plain text or records; the extractor decides that on its own.
struct TBVDExtractionOptions {
    double WordGap = 0.7;
    bool IgnoreFont = false;
    bool IgnoreColor = false;
    bool IgnoreBlocks = false;
    bool SortBlocks = false;
    bool HasArea = false;
    double AreaLeft = 0;
    double AreaTop = 0;
    double AreaWidth = 0;
    double AreaHeight = 0;
    bool OutputCMYK = false;
    bool IgnoreDescenders = false;
    double HorzScaleFactor = 5.0;
    double VertScaleFactor = 8.0;
    // Plain text also reads what form XObjects (Do) and the normal appearances of annotations
    // draw: placed pages, stamps, running headers drawn as forms, form field values,
    // comments. Off by default, so callers of the facade get the page content alone.
    bool ReadForms = false;
};

} // namespace Orvane
