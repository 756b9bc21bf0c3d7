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

} // namespace Orvane
