// Every termination and size limit of the engine, in one place, each with
// the reason for its value. Hostile files can nest, chain and loop without
// end; these bounds keep every such walk finite and every allocation sane
// while staying far above what real documents use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvane {

// Arrays and dictionaries nested deeper than this are cut off as if the
// source ended there. Real files stay below 20 levels; the recursive parser
// would otherwise overflow the stack on "[[[[..." bombs.
inline constexpr int cMaxParseDepth = 256;

// Cross-reference sections followed through /Prev and /XRefStm. Heavily
// edited real files have a few hundred incremental updates at most.
inline constexpr int cMaxXRefSections = 4096;

// A reference that resolves to another reference is followed at most this
// many times before giving up.
inline constexpr int cMaxIndirectionChain = 10;

// Units of a line of plain text that may stand right of a glyph drawn leftwards (right-to-left
// text drawn in reading order): each such glyph moves them to put itself in front, so a line
// longer than this is broken instead. Real lines hold a few hundred units.
inline constexpr size_t cMaxLeftwardLine = 4096;

// Levels of /Kids walked in the page tree.
inline constexpr int cMaxPageTreeDepth = 1024;

// Decoded bytes of one stream, per filter stage (Flate, LZW, ASCII85,
// ASCIIHex). A few kilobytes of Flate or LZW data can expand to gigabytes
// and take the process down; the largest real content streams, fonts and
// object streams stay far below this. Output beyond it is cut off as if the
// encoded data ended there.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds (scripts/fuzz) cap lower: a bomb finds the same faults at 32 MiB, while a
// 256 MiB stream under the sanitizers outlasts the fuzzer's time limit and ends its run.
inline constexpr int64_t cMaxDecodedStreamSize = int64_t(32) << 20;
#else
inline constexpr int64_t cMaxDecodedStreamSize = int64_t(256) << 20;
#endif

// Highest object number accepted from cross-reference data; the format's own
// practical limit is 8388607.
inline constexpr int64_t cMaxObjectNumber = 8388607;

// Objects fetched while another fetch is under way (a stream's indirect /Length, the object
// stream that holds an object, and what those need in turn). Real files need three levels;
// the bound stops a chain of such objects from exhausting the stack.
inline constexpr int cMaxNestedObjectFetch = 32;

// Built-in font data (glyph list, predefined CMaps) inflates to well under 1 MiB; a block that
// grows past this is damaged and is treated as absent.
inline constexpr int64_t cMaxBuiltInDataSize = int64_t(16) << 20;

// A section of a stored CMap with longer input codes, longer targets or more mappings than
// these is read as empty: our own tables stay far below (4-byte codes, 16-byte targets, 21,791
// mappings), and the bounds keep a damaged table from asking for gigabytes.
inline constexpr uint32_t cMaxCMapInputSize = 4;
inline constexpr uint32_t cMaxCMapTargetSize = 64;
inline constexpr uint32_t cMaxCMapSectionCount = 65535;

// CMaps one encoding CMap may build on through usecmap (or /UseCMap), itself included. Adobe's
// own chains are three long; the bound stops a CMap stream that names itself, or a ring of
// streams, from recursing without end.
inline constexpr int cMaxUseCMapDepth = 8;

// Code space ranges of one embedded CMap that are kept; the format allows 100 per section and
// real CMaps have a handful.
inline constexpr size_t cMaxCodespaceRanges = 256;

// BaseFont names whose installed-font answer is kept for the life of the process. A long batch
// run meets ever new names (each document its own); past this many the answers are dropped
// and looked up afresh, so the cache cannot grow without end.
inline constexpr int cMaxSystemFontNames = 1024;

// How far into a file its "%PDF-" header is looked for when the first kilobyte does not hold
// it. Mail gateways and download scripts put whole pages of text in front of documents; the
// other readers look through the whole file, but a text file of gigabytes that is no PDF
// should be refused after a bounded read.
inline constexpr int64_t cMaxHeaderSearch = 1 << 20;

// Decoded content of one page, all its content streams joined. Each stream is capped on its
// own, but a page may list the same stream any number of times; this keeps the joined text
// from multiplying that cap. Real pages stay below a few megabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr int64_t cMaxPageContentSize = int64_t(32) << 20;
#else
inline constexpr int64_t cMaxPageContentSize = int64_t(256) << 20;
#endif

// Graphics states saved by q and not yet restored. Real pages nest a few levels; deeper
// saves are counted (so their Q's still pair up) but not kept, so a page of a million q's
// cannot fill memory.
inline constexpr int cMaxGraphicsStateDepth = 256;

// Form XObjects drawn inside one another. Real documents nest a few levels (a placed page
// holding a placed figure); a chain this deep is made to exhaust the stack.
inline constexpr int cMaxFormDepth = 32;

// Bytes of form content one page may interpret, counting a form each time it is drawn (and
// at least cMinFormCost for an empty one). A form that draws another ten times, ten levels
// deep, would otherwise run ten billion times; real pages stay far below.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr int64_t cMaxFormContentPerPage = int64_t(4) << 20;
#else
inline constexpr int64_t cMaxFormContentPerPage = int64_t(64) << 20;
#endif
inline constexpr int64_t cMinFormCost = 64;

// Glyphs placed on one page for reading order and layout. A dense page of real text holds
// some ten thousand; a page that draws more is a drawing made of glyphs (maps, plots in a
// symbol font), and each glyph costs about a hundred bytes while the page is ordered. Past
// this the page is written in content order.
inline constexpr size_t cMaxPageGlyphs = size_t(1) << 21;

// Blocks ordered against each other on one page. Ordering looks at every pair and, for
// pairs side by side, at the blocks between them: cubic in the worst case. Real pages have
// a few dozen blocks; past this the page's blocks are taken top to bottom, left to right.
inline constexpr size_t cMaxOrderedBlocks = 600;

// Lines a word or a line is compared with when lines and blocks are gathered: the nearest
// ones on its baseline or just above it. Real pages have a few dozen side by side at most (a
// wide table); a page of thousands of scattered words on one baseline would otherwise cost
// the square of their number.
inline constexpr size_t cMaxLineCandidates = 64;

// Columns of a laid-out line. A word placed far to the right of a page's text (a coordinate
// of millions, a character width near zero) would otherwise pad its line with as many
// spaces; wider pages than this are set with the rest pushed together.
inline constexpr size_t cMaxLayoutColumns = 2000;

// Levels of the structure tree climbed from a marked-content reference towards the root
// (through /P), and levels of the parent tree's /Kids descended. Real documents stay
// below thirty; a loop in either ends here.
inline constexpr int cMaxStructureDepth = 256;
// Width or height of one image, in samples. JPEG itself stops at 65,535 and real scans stay
// below 20,000 (A0 at 600 dpi); a dictionary claiming more is damaged or hostile.
inline constexpr int32_t cMaxImageSide = 65535;

// Samples of one image, all its rows. An A0 scan at 600 dpi is 140 million; a dictionary
// whose Width times Height passes this would make the decoder ask for gigabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr int64_t cMaxImagePixels = int64_t(1) << 24;
#else
inline constexpr int64_t cMaxImagePixels = int64_t(1) << 28;
#endif

// Memory one image codec may hold while it decodes (JBIG2 symbol dictionaries and pages, JPEG
// 2000 tiles). A few header bytes can claim gigabytes before any data backs them; a page of
// cMaxImagePixels at one byte each fits with room to spare.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr int64_t cMaxImageDecoderMemory = int64_t(64) << 20;
#else
inline constexpr int64_t cMaxImageDecoderMemory = int64_t(1) << 30;
#endif

// Pixels of the canvas a scanned page is composed on for text recognition. A4 at 600 dpi is 35
// million; a page asking for more (a tiny image placed at a huge size, or a poster) is drawn
// at a lower resolution instead, which the recogniser reads as well and much faster.
inline constexpr int64_t cMaxOCRCanvasPixels = int64_t(1) << 26;

// Images one page may place for recognition, counting every Do and inline image drawn. A
// scan has one or a few strips; a map atlas of tiles stays far below, a content stream that
// draws the same image a million times does not.
inline constexpr int cMaxOCRImagesPerPage = 4096;

} // namespace Orvane
