/*
 * Checks the container, conversion and file helpers of the syntax layer against fixed tables and
 * reference results. The tests cover UTF-16 to UTF-8 conversion, the string list's indexes, case
 * and duplicate modes, text form and saving, and the integer lists and radix sort with their
 * sorting and lookups. They also cover memory and file streams, sharing modes and existence
 * checks. Tests that touch the disk work inside a TempDir, which is created in its constructor and
 * deleted with everything in it by its destructor. ReadWholeFile and WriteWholeFile move whole
 * files as raw bytes, and Items turns a string list into a vector that EXPECT_EQ can compare.
 */
#include "syntax/ListsAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Orvane {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the six trailing X characters in place and creates the directory, so the
    // buffer must be writable. A failure throws, so a test never runs without its directory.
    TempDir() {
        std::string Pattern = (fs::temp_directory_path() / "orvane-extra-XXXXXX").string();
        if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which is
    // implicitly noexcept and would terminate the program.
    ~TempDir() {
        std::error_code Ignored;
        fs::remove_all(FPath, Ignored);
    }
    // Only builds the path; nothing is created on disk.
    std::string File(const std::string& AName) const { return (FPath / AName).string(); }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// Binary mode keeps CR LF pairs as written. A file that cannot be opened yields an empty string,
// because the iterator over a failed stream starts at its end.
std::string ReadWholeFile(const std::string& AFileName) {
    std::ifstream In(AFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The temporary stream truncates the file and closes at the end of this statement, so the data is
// on disk before the caller opens the file again.
void WriteWholeFile(const std::string& AFileName, const std::string& AData) {
    std::ofstream(AFileName, std::ios::binary) << AData;
}

// Copies the strings in index order, without their objects, so that whole lists can be compared in
// one assertion.
std::vector<std::string> Items(const TBrevadocStringList& AList) {
    std::vector<std::string> Result;
    for (int I = 0; I < AList.Count(); ++I) Result.push_back(AList.Strings(I));
    return Result;
}

// Each length class of UTF-8 at its edges, pairs, lone surrogates in every position, and texts
// long enough that a wrong size estimate would show.
TEST(UnicodeConversion, UTF16ToUTF8) {
    struct Case {
        std::u16string Text;
        std::string Bytes;
    };
    // One, two, three and four byte forms sit at their bounds, for example U+07FF gives DF BF and
    // U+0800 gives E0 A0 80. Any surrogate without its partner becomes EF BF BD, and 1000 euro
    // signs give 3000 bytes.
    const Case Cases[] = {
        {u"", ""},
        {u"A\u007F", "A\x7F"},
        {u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F600x", "\xF0\x9F\x98\x80x"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\xEF\xBF\xBD"
                                                     "a"},
        {u"a" + std::u16string(1, char16_t(0xDC00)), "a\xEF\xBF\xBD"},
        {u"a" + std::u16string(1, char16_t(0xDBFF)), "a\xEF\xBF\xBD"},
        {std::u16string(1000, u'\u20AC'),
         [] {
             std::string S;
             for (int I = 0; I < 1000; ++I) S += "\xE2\x82\xAC";
             return S;
         }()},
        {std::u16string(500, u'x') + u"\U00010000", std::string(500, 'x') + "\xF0\x90\x80\x80"},
        // Other units inside and between runs of four ASCII units, and an odd tail.
        {u"abcde\u00E9fg\U0001F600hijklmn\u0800o", "abcde\xC3\xA9"
                                                   "fg\xF0\x9F\x98\x80hijklmn\xE0\xA0\x80o"},
    };
    // The failure message carries the unit count because a u16string cannot be streamed to the
    // output.
    for (const Case& C : Cases) EXPECT_EQ(UTF16ToUTF8(C.Text), C.Bytes) << C.Text.size();
}

// Random texts of every length up to a few blocks, and one long enough that the counting of
// the output's size is done in several parts, against a plain unit-by-unit encoding.
TEST(UnicodeConversion, UTF16ToUTF8MatchesUnitByUnitEncoding) {
    // Reference encoder that handles one code point per step: it joins a valid pair, replaces a
    // lone surrogate with U+FFFD, then picks the byte form by range.
    const auto Plain = [](const std::u16string& T) {
        std::string Out;
        for (size_t I = 0; I < T.size(); ++I) {
            uint32_t C = T[I];
            // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and T[++I]
            // consumes the low unit so it is not encoded again.
            if (C >= 0xD800 && C <= 0xDBFF && I + 1 < T.size() && T[I + 1] >= 0xDC00 &&
                T[I + 1] <= 0xDFFF)
                C = 0x10000 + ((C - 0xD800) << 10) + (T[++I] - 0xDC00u);
            else if (C >= 0xD800 && C <= 0xDFFF)
                C = 0xFFFD;
            // Bounds 0x80, 0x800 and 0x10000 select one, two or three bytes, and anything larger
            // comes from a pair and takes four.
            if (C < 0x80) {
                Out += static_cast<char>(C);
            } else if (C < 0x800) {
                Out += static_cast<char>(0xC0 | (C >> 6));
                Out += static_cast<char>(0x80 | (C & 0x3F));
            } else if (C < 0x10000) {
                Out += static_cast<char>(0xE0 | (C >> 12));
                Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
                Out += static_cast<char>(0x80 | (C & 0x3F));
            } else {
                // C is at most 0x10FFFF here, so C >> 18 is at most 4 and the lead byte is at most
                // F4.
                Out += static_cast<char>(0xF0 | (C >> 18));
                Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
                Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
                Out += static_cast<char>(0x80 | (C & 0x3F));
            }
        }
        return Out;
    };
    // A fixed seed makes every run draw the same texts; mt19937's sequence is fixed by the
    // standard.
    std::mt19937 Rng(7);
    // The pair halves are drawn independently, so they appear in order, reversed, or alone, which
    // covers both valid pairs and lone surrogates.
    const char16_t Units[] = {u'a',      u' ',      u'\x7F',          u'\x80',          u'\u07FF',
                              u'\u0800', u'\uFFFF', char16_t(0xD83D), char16_t(0xDE00), u'\u00E9'};
    // AsciiInTen is how many draws out of ten give 'x': 10 gives all ASCII, 0 none. Each unit
    // costs one or two calls to Rng.
    const auto Random = [&](size_t N, int AsciiInTen) {
        std::u16string T;
        for (size_t I = 0; I < N; ++I)
            T += static_cast<int>(Rng() % 10) < AsciiInTen ? u'x' : Units[Rng() % std::size(Units)];
        return T;
    };
    // Every length from 0 to 39 at three ASCII densities, so each possible tail length meets each
    // density.
    for (size_t N = 0; N < 40; ++N)
        for (int Ascii : {0, 7, 10}) {
            const std::u16string T = Random(N, Ascii);
            EXPECT_EQ(UTF16ToUTF8(T), Plain(T)) << N;
        }
    // 70001 is odd and one past a multiple of four, so a single unit is left after any four-unit
    // blocks.
    const std::u16string Long = Random(70001, 5);
    EXPECT_EQ(UTF16ToUTF8(Long), Plain(Long));
}

// ---------------------------------------------------------------------------------------------
// TBrevadocStringList

TEST(StringList, StartsEmptyIgnoringCaseAndDuplicates) {
    // A new list is unsorted, ignores case and ignores duplicates; the case-sensitive subclass
    // differs in CaseSensitive.
    TBrevadocStringList List;
    EXPECT_EQ(List.Count(), 0);
    EXPECT_FALSE(List.Sorted());
    EXPECT_FALSE(List.CaseSensitive());
    EXPECT_EQ(List.Duplicates(), dupIgnore);
    EXPECT_TRUE(TBrevadocCaseSensitiveStringList().CaseSensitive());
}

TEST(StringList, OutOfRangeIndexesAreIgnoredOrGiveNothing) {
    int A = 0, B = 0;
    TBrevadocStringList List;
    // Add and AddObject return the index of the new item: 0, then 1.
    EXPECT_EQ(List.AddObject("one", &A), 0);
    EXPECT_EQ(List.Add("three"), 1);
    List.InsertObject(1, "two", &B);
    List.Insert(3, "four"); // at Count: appends
    // Count is 4 here, so index 5 and index -1 are dropped without an exception, as are the
    // Delete, SetStrings and SetObjects calls that follow.
    List.Insert(5, "never");
    List.Insert(-1, "never");
    List.Delete(4);
    List.Delete(-1);
    List.SetStrings(4, "never");
    List.SetObjects(-1, &A);
    EXPECT_EQ(Items(List), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(List.Objects(0), &A);
    EXPECT_EQ(List.Objects(1), &B);
    // An item added without an object holds nullptr.
    EXPECT_EQ(List.Objects(2), nullptr);
    EXPECT_EQ(List.Objects(4), nullptr);
    EXPECT_EQ(List.Strings(4), "");
    EXPECT_EQ(List.Strings(-1), "");

    // After Delete(0) the rest shift down one, so "two" and "drei" both hold &B at 0 and 1.
    // IndexOfObject gives the first, 0, and &A was held only by the deleted "one".
    List.SetStrings(2, "drei");
    List.SetObjects(2, &B);
    List.Delete(0);
    EXPECT_EQ(Items(List), (std::vector<std::string>{"two", "drei", "four"}));
    EXPECT_EQ(List.IndexOfObject(&B), 0);
    EXPECT_EQ(List.IndexOfObject(&A), -1);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    // Clear frees the storage as well as the items.
    EXPECT_EQ(List.Capacity(), 0);
}

// Capacity grows by 4 up to 12 and by 16 up to 76, then by a quarter rounded down: 76 + 19 = 95,
// then 95 + 23 = 118, which holds all 100 items.
TEST(StringList, CapacityGrowsByFourThenSixteenThenAQuarter) {
    TBrevadocStringList List;
    std::vector<int> Seen;
    for (int I = 0; I < 100; ++I) {
        List.Add("x");
        if (Seen.empty() || Seen.back() != List.Capacity()) Seen.push_back(List.Capacity());
    }
    EXPECT_EQ(Seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // A capacity below the 100 items held would lose items, so the call leaves 118.
    List.SetCapacity(50); // below Count: refused
    EXPECT_EQ(List.Capacity(), 118);
}

// The name is the text before the first '=', and the value is everything after it, so "Type=a=b"
// gives "a=b". An item with no '=' has no name, a prefix such as "Siz" does not match, and Values
// gives "" when nothing is found.
TEST(StringList, IndexOfNameAndValuesFollowTheCaseMode) {
    TBrevadocStringList Plain;
    TBrevadocCaseSensitiveStringList Exact;
    for (TBrevadocStringList* List :
         {static_cast<TBrevadocStringList*>(&Plain), static_cast<TBrevadocStringList*>(&Exact)}) {
        List->Add("Length");
        List->Add("size=5");
        List->Add("Size=6");
        List->Add("Type=a=b");
    }
    struct Case {
        const char* Name;
        int PlainIndex, ExactIndex;
        const char* PlainValue;
        const char* ExactValue;
    };
    const Case Cases[] = {
        {"Size", 1, 2, "5", "6"},     {"size", 1, 1, "5", "5"},   {"SIZE", 1, -1, "5", ""},
        {"Type", 3, 3, "a=b", "a=b"}, {"Length", -1, -1, "", ""}, // no '=' in the item
        {"Siz", -1, -1, "", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Ignoring case, "Size" first meets "size=5" at 1; with exact case it needs "Size=6" at 2.
        EXPECT_EQ(Plain.IndexOfName(C.Name), C.PlainIndex);
        EXPECT_EQ(Exact.IndexOfName(C.Name), C.ExactIndex);
        EXPECT_EQ(Plain.Values(C.Name), C.PlainValue);
        EXPECT_EQ(Exact.Values(C.Name), C.ExactValue);
    }
}

// Runs once unsorted and once sorted, so the linear lookup and the sorted lookup must agree on the
// case rule.
TEST(StringList, IndexOfComparesByTheCaseModeSortedOrNot) {
    for (bool Sorted : {false, true}) {
        SCOPED_TRACE(Sorted);
        TBrevadocStringList Plain;
        TBrevadocCaseSensitiveStringList Exact;
        for (TBrevadocStringList* List : {static_cast<TBrevadocStringList*>(&Plain),
                                          static_cast<TBrevadocStringList*>(&Exact)}) {
            List->SetSorted(Sorted);
            for (const char* S : {"delta", "Alpha", "charlie", "bravo"}) List->Add(S);
        }
        EXPECT_GE(Plain.IndexOf("ALPHA"), 0);
        EXPECT_EQ(Plain.Strings(Plain.IndexOf("ALPHA")), "Alpha");
        EXPECT_EQ(Exact.IndexOf("ALPHA"), -1);
        // Only the exact spelling is found in the case-sensitive list.
        EXPECT_EQ(Exact.Strings(Exact.IndexOf("Alpha")), "Alpha");
        EXPECT_EQ(Plain.IndexOf("echo"), -1);
    }
}

TEST(StringList, SortedListInsertsInOrderAndHandlesDuplicates) {
    TBrevadocStringList List;
    for (const char* S : {"pear", "Apple", "fig"}) List.Add(S);
    // Sorting ignores case, so "Apple" comes before "fig".
    List.SetSorted(true); // sorts at once
    EXPECT_EQ(Items(List), (std::vector<std::string>{"Apple", "fig", "pear"}));

    int Object = 0;
    // In a sorted list Add inserts at the ordered place, between "Apple" and "fig", and returns
    // that index.
    EXPECT_EQ(List.Add("banana"), 1);
    // Ignoring case, "FIG" equals "fig", so nothing is added, the existing index 2 is returned and
    // the object is not stored.
    EXPECT_EQ(List.AddObject("FIG", &Object), 2); // dupIgnore: the existing index
    EXPECT_EQ(List.Objects(2), nullptr);
    EXPECT_EQ(List.Count(), 4);

    // In each of these modes Add returns the index of a stored "fig", and the final list holds
    // three of them.
    for (TDuplicates Mode : {dupAccept, dupError}) {
        List.SetDuplicates(Mode);
        const int Index = List.Add("fig");
        EXPECT_EQ(List.Strings(Index), "fig");
    }
    EXPECT_EQ(Items(List),
              (std::vector<std::string>{"Apple", "banana", "fig", "fig", "fig", "pear"}));
}

// Five items with "b" at 1, 2 and 3. When accepting duplicates Find moves to the leftmost equal
// item, 1; the other modes give 2. On a miss Index is the insertion point: "bb" goes after every
// "b" at 4, "d" at Count 5, and "0" before "a" at 0.
TEST(StringList, FindGivesLeftmostMatchOnlyWhenAcceptingDuplicates) {
    TBrevadocStringList List;
    List.SetSorted(true);
    List.SetDuplicates(dupAccept);
    for (const char* S : {"a", "b", "b", "b", "c"}) List.Add(S);
    struct Case {
        TDuplicates Mode;
        const char* S;
        bool Found;
        int Index;
    };
    const Case Cases[] = {
        {dupAccept, "b", true, 1},  {dupIgnore, "b", true, 2},   {dupError, "b", true, 2},
        {dupAccept, "a", true, 0},  {dupAccept, "bb", false, 4}, {dupIgnore, "d", false, 5},
        {dupIgnore, "0", false, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.S);
        List.SetDuplicates(C.Mode);
        int Index = -1;
        EXPECT_EQ(List.Find(C.S, Index), C.Found);
        EXPECT_EQ(Index, C.Index);
    }
}

TEST(StringList, SortIgnoresCaseByDefault) {
    TBrevadocStringList List;
    for (const char* S : {"delta", "Charlie", "alpha", "Bravo"}) List.Add(S);
    // Sort orders the items ignoring case but does not switch the list to sorted, so later Adds
    // still append.
    List.Sort();
    EXPECT_EQ(Items(List), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
    EXPECT_FALSE(List.Sorted());
}

// Comparison covers the full length, so a zero byte does not end the string: "a\0b" differs from
// "a\0c" and from "a".
TEST(StringList, StringsWithZeroBytesCompareBeyondTheZero) {
    TBrevadocCaseSensitiveStringList List;
    List.Add(std::string("a\0b", 3));
    EXPECT_EQ(List.IndexOf(std::string("a\0c", 3)), -1);
    EXPECT_EQ(List.IndexOf("a"), -1);
    EXPECT_EQ(List.IndexOf(std::string("a\0b", 3)), 0);
}

// AddStrings copies each object along with its string. Adding a list to itself appends only the
// two items it held at the start, so x keeps &A at index 2.
TEST(StringList, AddStringsKeepsObjectsAndCopesWithItself) {
    int A = 0, B = 0;
    TBrevadocStringList Source;
    Source.AddObject("x", &A);
    Source.AddObject("y", &B);
    TBrevadocStringList Target;
    Target.Add("w");
    Target.AddStrings(Source);
    EXPECT_EQ(Items(Target), (std::vector<std::string>{"w", "x", "y"}));
    EXPECT_EQ(Target.Objects(2), &B);
    Source.AddStrings(Source);
    EXPECT_EQ(Items(Source), (std::vector<std::string>{"x", "y", "x", "y"}));
    EXPECT_EQ(Source.Objects(2), &A);
}

// Each case starts from "old" to show that SetText replaces the contents. CR LF is one line end
// while CR or LF alone is one each, a final line end adds no empty line, empty text gives one
// empty line, and a zero byte also ends a line.
TEST(StringList, SetTextSplitsAtEveryLineEnd) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    const Case Cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two line ends
        {std::string("a\0b", 3), {"a", "b"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        TBrevadocStringList List;
        List.Add("old");
        List.SetText(C.Text);
        EXPECT_EQ(Items(List), C.Lines);
    }
}

// Text ends every line with CR LF, the last one too, and an empty list gives "".
TEST(StringList, TextSaveToStreamAndSaveToFileEndEveryLineWithCrLf) {
    TBrevadocStringList List;
    EXPECT_EQ(List.Text(), "");
    List.Add("one");
    List.Add("");
    List.Add("three");
    const std::string Expected = "one\r\n\r\nthree\r\n";
    EXPECT_EQ(List.Text(), Expected);

    TBVDMemoryStream Stream;
    List.SaveToStream(Stream);
    EXPECT_EQ(Stream.DataString(), Expected);

    TempDir Dir;
    const std::string Name = Dir.File("list.txt");
    // Longer previous contents show that SaveToFile truncates rather than overwrites in place.
    WriteWholeFile(Name, "a much longer file that must be replaced entirely");
    List.SaveToFile(Name);
    EXPECT_EQ(ReadWholeFile(Name), Expected);
    List.Clear();
    List.Add("again");
    // The UTF-16 overload writes to the same file and replaces it again.
    List.SaveToFile(std::u16string(Name.begin(), Name.end()));
    EXPECT_EQ(ReadWholeFile(Name), "again\r\n");
    // A missing parent directory makes the file impossible to create, which is reported as
    // EFCreateError.
    EXPECT_THROW(List.SaveToFile(Dir.File("missing/dir/list.txt")), EFCreateError);
}

// ---------------------------------------------------------------------------------------------
// Integer containers

TEST(SortedInt64List, GetNextNumGivesTheNextLargerOrTheLast) {
    // After Sort the list holds 10, 20, 20, 30. GetNextNum gives the first value above its
    // argument, so 20 gives 30 and skips the other 20. With nothing larger it gives the last
    // value, so 30 and 35 both give 30.
    TBVDSortedInt64List List;
    for (int64_t V : {30, 20, 10, 20}) List.Add(V);
    List.Sort();
    const std::pair<int64_t, int64_t> Cases[] = {{5, 10},  {15, 20}, {20, 30},  {30, 30},
                                                 {35, 30}, {10, 20}, {-100, 10}};
    for (const auto& [Value, Next] : Cases) EXPECT_EQ(List.GetNextNum(Value), Next) << Value;
}

TEST(SortedInt64List, SortsAscendingAtAnySize) {
    for (int Count : {0, 1, 2, 3, 7, 1000, 2500}) {
        SCOPED_TRACE(Count);
        TBVDSortedInt64List List;
        std::vector<int64_t> Expected;
        uint64_t Seed = 12345;
        for (int I = 0; I < Count; ++I) {
            // 64-bit unsigned arithmetic wraps, so the seed steps through the whole range without
            // overflow trouble.
            Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // Spread over the whole signed range, with repeats.
            const int64_t V = I % 5 == 0 ? INT64_MIN + I % 3 : static_cast<int64_t>(Seed);
            List.Add(V);
            Expected.push_back(V);
        }
        List.Sort();
        std::sort(Expected.begin(), Expected.end());
        ASSERT_EQ(List.Count(), Count);
        for (int I = 0; I < Count; ++I) ASSERT_EQ(List.Values(I), Expected[I]) << I;
        // Reading one past the end gives 0, also for the empty list.
        EXPECT_EQ(List.Values(Count), 0);
    }
}

TEST(SortedInt64List, AddingAfterASortAndSortingAgainKeepsEveryValue) {
    TBVDSortedInt64List List;
    // 7 and 3001 share no factor, so V * 7 % 3001 for V from 3000 down to 1 gives each of 1 to
    // 3000 once. Adding 0 to -1499 brings the count to 4500, ranging from -1499 to 3000.
    for (int64_t V = 3000; V > 0; --V) List.Add(V * 7 % 3001);
    List.Sort();
    for (int64_t V = 0; V < 1500; ++V) List.Add(-V);
    List.Sort();
    ASSERT_EQ(List.Count(), 4500);
    for (int I = 1; I < List.Count(); ++I) ASSERT_LE(List.Values(I - 1), List.Values(I)) << I;
    EXPECT_EQ(List.Values(0), -1499);
    EXPECT_EQ(List.Values(4499), 3000);
}

TEST(RadixSortStable, OrdersAsAStableSortDoes) {
    struct TItem {
        uint64_t Key;
        int Order;
    };
    // Keys that differ in low bytes only, in high bytes only, in every byte, and not at all.
    const std::vector<uint64_t> Masks = {0xFF, 0xFF00000000000000ULL, ~0ULL, 0};
    for (const uint64_t Mask : Masks) {
        for (const int Count : {0, 1, 2, 300, 5000}) {
            SCOPED_TRACE(std::to_string(Mask) + " " + std::to_string(Count));
            // The seed mixes count and mask, so each combination has its own data, the same on
            // every run.
            std::mt19937_64 Rng(static_cast<uint64_t>(Count) ^ Mask);
            std::vector<TItem> Items;
            // Few distinct keys, so that many items share one and their order shows.
            for (int I = 0; I < Count; ++I)
                Items.push_back({(Rng() % 37) * 0x0101010101010101ULL & Mask, I});
            std::vector<TItem> Expected = Items;
            std::stable_sort(Expected.begin(), Expected.end(),
                             [](const TItem& A, const TItem& B) { return A.Key < B.Key; });
            RadixSortStable(Items, [](const TItem& Item) { return Item.Key; });
            ASSERT_EQ(Items.size(), Expected.size());
            for (size_t I = 0; I < Items.size(); ++I) {
                ASSERT_EQ(Items[I].Key, Expected[I].Key) << I;
                ASSERT_EQ(Items[I].Order, Expected[I].Order) << I;
            }
        }
    }
}

// AddUnique is true only the first time a number goes in.
TEST(SortedUniqueIntegerList, AddUniqueReportsWhetherTheNumberWasNew) {
    TBVDSortedUniqueIntegerList Set;
    EXPECT_TRUE(Set.AddUnique(7));
    EXPECT_FALSE(Set.AddUnique(7));
    EXPECT_TRUE(Set.Contains(7));
    EXPECT_FALSE(Set.Contains(70000));
    // Neighbours across a page boundary stay apart.
    EXPECT_TRUE(Set.AddUnique(65535));
    EXPECT_FALSE(Set.Contains(65536));
    EXPECT_TRUE(Set.AddUnique(65536));
    EXPECT_TRUE(Set.Contains(65535));
    EXPECT_FALSE(Set.Contains(0));
    EXPECT_TRUE(Set.AddUnique(2147483647));
    EXPECT_TRUE(Set.Contains(2147483647));
    // -1 is not taken, and Contains stays false for it.
    EXPECT_FALSE(Set.AddUnique(-1));
    EXPECT_FALSE(Set.Contains(-1));
    // After Clear, 7 counts as new again.
    Set.Clear();
    EXPECT_FALSE(Set.Contains(7));
    EXPECT_TRUE(Set.AddUnique(7));
}

TEST(IntegerList, ListOperations) {
    TBrevadocIntegerList List;
    for (int V : {5, -3, 9}) List.Add(V);
    // [5, -3, 9] becomes [5, 7, -3, 9]; Insert at 4, which equals Count, appends 1, while indexes
    // 9 and -1 are ignored, leaving five values.
    List.Insert(1, 7);
    List.Insert(4, 1); // at Count: appends
    List.Insert(9, 100);
    List.Insert(-1, 100);
    EXPECT_EQ(List.Count(), 5);
    EXPECT_EQ(List.IndexOf(7), 1);
    EXPECT_EQ(List.IndexOf(1), 4);
    EXPECT_TRUE(List.Find(-3));
    EXPECT_FALSE(List.Find(100));
    List.SortList();
    const int Ascending[] = {-3, 1, 5, 7, 9};
    for (int I = 0; I < 5; ++I) EXPECT_EQ(List.Items(I), Ascending[I]);
    // Reversed order puts 9 first, so Delete(0) removes it and IndexOf then gives -1.
    List.SortListReverse();
    for (int I = 0; I < 5; ++I) EXPECT_EQ(List.Items(I), Ascending[4 - I]);
    EXPECT_EQ(List.Items(5), 0);
    List.Delete(0);
    EXPECT_EQ(List.IndexOf(9), -1);
}

TEST(IntegerList2, KeepsValuesInOrderAndAnswersMembership) {
    TBrevadocIntegerList2 List;
    for (int I = 0; I < 2500; ++I) List.Add(I * 1000);
    EXPECT_EQ(List.Count(), 2500);
    EXPECT_EQ(List.GetValue(0), 0);
    EXPECT_EQ(List.GetValue(2499), 2499000);
    // Indexes outside 0 to Count - 1 give 0.
    EXPECT_EQ(List.GetValue(2500), 0);
    EXPECT_EQ(List.GetValue(-1), 0);
    EXPECT_TRUE(List.Contains(2499000));
    // 65000 is 65 * 1000 and was added, while 65001 falls between two stored values.
    EXPECT_TRUE(List.Contains(65000));
    EXPECT_FALSE(List.Contains(65001));
    EXPECT_FALSE(List.Contains(2500000));
    EXPECT_FALSE(List.Contains(-5));
}

TEST(IntegerPairList, GetValueFindsTheFirstPairOfAKeyAfterSort) {
    TBVDIntegerPairList List;
    List.Add(30, 300);
    List.Add(10, 100);
    List.Add(20, 200);
    List.Add(10, 101);
    for (int I = 0; I < 1500; ++I) List.Add(1000 + (I * 7) % 1500, I);
    List.Sort();
    EXPECT_EQ(List.Count(), 1504);
    // Key 10 gives 100 and not the later 101, so the sort keeps pairs with equal keys in the order
    // they were added.
    EXPECT_EQ(List.GetValue(10), 100);
    EXPECT_EQ(List.GetValue(20), 200);
    EXPECT_EQ(List.GetValue(30), 300);
    EXPECT_EQ(List.GetValue(15), 0);
    // Key 1000 is paired with 0 at I = 0, so here a found key and the missing 15 give the same 0.
    EXPECT_EQ(List.GetValue(1000), 0);
    EXPECT_EQ(List.GetValue(1007), 1);
    EXPECT_EQ(List.GetValue(2499), 857); // 857 * 7 = 5999 = 3 * 1500 + 1499
}

// ---------------------------------------------------------------------------------------------
// Streams and files

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TBVDMemoryStream Stream("hello");
    EXPECT_EQ(Stream.Size(), 5);
    EXPECT_EQ(Stream.ReadString(3), "hel");
    // Seek returns the new position; moving 10 back from 5 is refused with -1 and leaves the
    // position at 5.
    EXPECT_EQ(Stream.Seek(-1, soEnd), 4);
    EXPECT_EQ(Stream.ReadString(10), "o");
    EXPECT_EQ(Stream.ReadString(1), "");
    EXPECT_EQ(Stream.Seek(-10, soCurrent), -1);
    EXPECT_EQ(Stream.Position(), 5);
    // Writing at 7 past the end of 5 bytes fills the gap with zero bytes, so the size becomes 8.
    Stream.SetPosition(7);
    EXPECT_EQ(Stream.WriteString("!"), 1);
    EXPECT_EQ(Stream.DataString(), std::string("hello\0\0!", 8));
    // Cutting to 2 bytes pulls the position back from 8 to 2.
    Stream.SetSize(2);
    EXPECT_EQ(Stream.Position(), 2);
    EXPECT_EQ(Stream.DataString(), "he");

    TBVDMemoryStream Copy;
    Copy.WriteString(">");
    // A count of 0 copies all of Stream from its start even though its position is at the end, and
    // appends the 2 bytes after ">".
    EXPECT_EQ(Copy.CopyFrom(Stream, 0), 2);
    EXPECT_EQ(Copy.DataString(), ">he");
}

TEST(FileStream, CreateWriteSeekReadAndSetSize) {
    TempDir Dir;
    const std::string Name = Dir.File("data.bin");
    WriteWholeFile(Name, "previous contents");
    {
        // fmCreate empties an existing file, so the size is 0 before writing.
        TBrevadocWideFileStream Stream(Name, fmCreate);
        EXPECT_GE(Stream.Handle(), 0);
        EXPECT_EQ(Stream.Size(), 0); // replaced, not appended to
        EXPECT_EQ(Stream.WriteString("0123456789"), 10);
        EXPECT_EQ(Stream.Seek(2, soBeginning), 2);
        EXPECT_EQ(Stream.ReadString(3), "234");
        // Seek returns the new position: 5 after reading "234", plus 1, gives 6.
        EXPECT_EQ(Stream.Seek(1, soCurrent), 6);
        EXPECT_EQ(Stream.Seek(-2, soEnd), 8);
        char Buffer[8] = {};
        // From 8 only 2 of the 10 bytes remain, and the next read returns 0.
        EXPECT_EQ(Stream.Read(Buffer, 8), 2);
        EXPECT_EQ(Stream.Read(Buffer, 8), 0);
        // Truncating to 4 moves the position from 10 back to 4.
        Stream.SetSize(4);
        EXPECT_EQ(Stream.Position(), 4);
        EXPECT_EQ(Stream.Size(), 4);
    }
    // The stream was closed at the end of its block, so the file already holds the four bytes.
    EXPECT_EQ(ReadWholeFile(Name), "0123");

    TBrevadocWideFileStream Reader(Name, fmOpenRead | fmShareDenyNone);
    // A stream opened for reading writes nothing and throws on SetSize; an opened-for-writing one
    // reads nothing.
    EXPECT_EQ(Reader.Write("x", 1), 0);
    EXPECT_THROW(Reader.SetSize(0), EStreamError);
    EXPECT_EQ(Reader.ReadString(10), "0123");
    TBrevadocWideFileStream Writer(Name, fmOpenWrite | fmShareDenyNone);
    char Byte = 0;
    EXPECT_EQ(Writer.Read(&Byte, 1), 0);
}

// Moves are the stream's own: one before the start is refused and leaves the position, one
// past the end reads nothing, and reads and writes carry on from wherever the last one ended.
TEST(FileStream, PositionsAreKeptAcrossMovesReadsAndWrites) {
    TempDir Dir;
    const std::string Name = Dir.File("pos.bin");
    TBrevadocWideFileStream Stream(Name, fmCreate);
    EXPECT_EQ(Stream.WriteString("abcdef"), 6);
    EXPECT_EQ(Stream.Position(), 6);
    // Starting at 6, these moves would land before 0 or overflow, so each gives -1 and the
    // position stays at 6.
    EXPECT_EQ(Stream.Seek(-7, soCurrent), -1);
    EXPECT_EQ(Stream.Seek(-7, soEnd), -1);
    EXPECT_EQ(Stream.Seek(INT64_MAX, soCurrent), -1);
    EXPECT_EQ(Stream.Position(), 6);
    // A position past the end is accepted, and reads there return nothing.
    EXPECT_EQ(Stream.Seek(10, soBeginning), 10);
    EXPECT_EQ(Stream.ReadString(4), "");
    // 6 - 5 = 1. Reading "bc" leaves the position at 3, "XY" overwrites "de", and the read goes on
    // from 5 with "f".
    EXPECT_EQ(Stream.Seek(-5, soEnd), 1);
    EXPECT_EQ(Stream.ReadString(2), "bc");
    EXPECT_EQ(Stream.WriteString("XY"), 2);
    EXPECT_EQ(Stream.ReadString(9), "f");
    EXPECT_EQ(Stream.Position(), 6);
    Stream.SetPosition(0);
    EXPECT_EQ(Stream.ReadString(9), "abcXYf");
}

TEST(FileStream, FailuresRaiseError) {
    TempDir Dir;
    const std::string Existing = Dir.File("a.pdf");
    WriteWholeFile(Existing, "%PDF");
    struct Case {
        std::string Name;
        uint16_t Mode;
    };
    const Case Cases[] = {
        {Dir.File("missing.pdf"), 0x20},
        {Dir.Path().string(), 0x20}, // a directory is not a file
        {Existing, 0x23},            // access 3
        {Existing, 0x50},            // sharing 5
        {Dir.File("no/such/dir"), fmCreate},
        {Existing + std::string(1, '\0') + "x", 0x20},
    };
    // Each failure throws EFCreateError with the text "Error", and FileOpen refuses the same name
    // and mode with -1. A name with a zero byte is refused rather than cut short to the existing
    // file.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name + " " + std::to_string(C.Mode));
        try {
            TBrevadocWideFileStream Stream(C.Name, C.Mode);
            ADD_FAILURE() << "opened";
        } catch (const EFCreateError& E) {
            EXPECT_STREQ(E.what(), "Error");
        }
        EXPECT_EQ(FileOpen(C.Name, C.Mode), -1);
    }
}

TEST(FileStream, SharingModesKeepOpenersApart) {
    TempDir Dir;
    const std::string Name = Dir.File("shared.pdf");
    struct Case {
        uint16_t First, Second;
        bool SecondOpens;
    };
    const Case Cases[] = {
        {0x20, 0x20, true},      // readers that refuse writers
        {0x20, 0x22, false},     // read-write while the first allows only reading
        {0x20, 0x41, false},     // write-only, itself sharing everything
        {0x40, 0x41, true},      // the first shares everything
        {0x42, 0x20, false},     // the second refuses a writer already there
        {0x10, 0x40, false},     // exclusive
        {0x00, 0x40, false},     // compatibility mode shares nothing
        {0x30, 0x40, false},     // refuses readers
        {0x30, 0x41, true},      // ... but not writers
        {0x31, 0x41, true},      // two write-only openers
        {0x31, 0x40, false},     // write-only refusing readers
        {fmCreate, 0x40, false}, // a new file shares nothing
        {0x40, fmCreate, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.First) + " then " + std::to_string(C.Second));
        // The file is rewritten for each case so that every pair of modes starts from the same
        // contents.
        WriteWholeFile(Name, "contents");
        {
            TBrevadocWideFileStream First(Name, C.First);
            if (C.SecondOpens) {
                // The temporary stream is opened and closed within this one statement.
                EXPECT_NO_THROW(TBrevadocWideFileStream(Name, C.Second));
            } else {
                EXPECT_THROW(TBrevadocWideFileStream(Name, C.Second), EFCreateError);
                EXPECT_EQ(FileOpen(Name, C.Second), -1);
            }
        }
        // The first opener is gone: the second opens now.
        EXPECT_NO_THROW(TBrevadocWideFileStream(Name, C.Second));
    }

    // A refused create must leave the file as it was.
    WriteWholeFile(Name, "contents");
    TBrevadocWideFileStream Reader(Name, 0x20);
    // The refused create must not truncate the file while Reader holds it, so Reader still reads
    // all eight bytes.
    EXPECT_EQ(FileCreate(Name), -1);
    EXPECT_EQ(Reader.ReadString(100), "contents");
}

TEST(FileStream, WriterRefusedWhileTheFirstOpenerAllowsOnlyReading) {
    TempDir Dir;
    const std::string Name = Dir.File("doc.pdf");
    WriteWholeFile(Name, "%PDF-1.4");
    // The first opener limits later ones: a writer is refused even though it would share
    // everything.
    TBrevadocWideFileStream Engine(Name, 0x20);
    try {
        TBrevadocWideFileStream Writer(Name, fmOpenReadWrite | fmShareDenyNone);
        FAIL() << "a writer got in";
    } catch (const EFCreateError& E) {
        EXPECT_STREQ(E.what(), "Error");
    }
}

TEST(FileOperations, Utf16NamesCreateOpenAndExist) {
    TempDir Dir;
    const std::u16string Name16 = u"\u00e9t\u00e9 \u20ac \U0001F600.pdf";
    const std::string Name8 = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.pdf";
    const std::string DirName = Dir.Path().string();
    // The directory part is widened byte by byte, and the name adds characters from all four UTF-8
    // lengths.
    const std::u16string Full16 = std::u16string(DirName.begin(), DirName.end()) + u"/" + Name16;

    const int Created = FileCreate(Full16);
    ASSERT_GE(Created, 0);
    FileClose(Created);
    // On disk the name appears in UTF-8, and both the narrow and the UTF-16 checks find it.
    EXPECT_TRUE(fs::exists(Dir.Path() / Name8));
    EXPECT_TRUE(FileExists(Full16));
    EXPECT_TRUE(FileExists(Dir.File(Name8)));

    const int Opened = FileOpen(Full16, 0x20);
    EXPECT_GE(Opened, 0);
    FileClose(Opened);
    { TBrevadocWideFileStream Stream(Full16, 0x20); }
}

TEST(FileOperations, ExistenceTests) {
    TempDir Dir;
    WriteWholeFile(Dir.File("f"), "");
    struct Case {
        std::string Path;
        bool File, Directory;
    };
    const Case Cases[] = {
        {Dir.File("f"), true, false},
        {Dir.Path().string(), false, true},
        {Dir.File("missing"), false, false},
        {"", false, false},
    };
    // An empty path is neither a file nor a directory, and the narrow and UTF-16 overloads must
    // agree on each case.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Path);
        EXPECT_EQ(FileExists(C.Path), C.File);
        EXPECT_EQ(DirectoryExists(C.Path), C.Directory);
        const std::u16string Path16(C.Path.begin(), C.Path.end());
        EXPECT_EQ(FileExists(Path16), C.File);
        EXPECT_EQ(DirectoryExists(Path16), C.Directory);
    }
}

} // namespace
} // namespace Orvane
