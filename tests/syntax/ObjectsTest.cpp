// PDF objects and their owner: lookups, output text, ownership and removal,
// and the PDF text-string conversions.
#include "syntax/Objects.h"
#include "syntax/ListsAndStreams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Orvane;

// DictType gives the text of the /Type name. An out-of-range entry index gives an entry whose Key
// is null instead of raising.
TEST(Structure, DictionaryLookups) {
    TPDFStructure S;
    // Decode returns an object owned by S. PDFCast gives null when the result is not a dictionary,
    // so the ASSERT stops the test before any dereference.
    auto* D = PDFCast<TPDFDictionary>(S.Decode(
        "<< /Length 7 0 R /Half 2.5 /Odd 3.5 /Neg -2.5 /N /abc /S (abc) /A [1 2] /Type /Page >>"));
    ASSERT_NE(D, nullptr);
    // No lookup handler: a reference resolves to nothing.
    EXPECT_EQ(D->FindValueByKeyName("Length", true), nullptr);
    // With false the lookup returns the stored reference object itself instead of trying to
    // resolve it.
    EXPECT_TRUE(PDFIs<TPDFIndRef>(D->FindValueByKeyName("Length", false)));
    EXPECT_EQ(D->FindValueByKeyName("length"), nullptr); // keys are case-sensitive
    // IntValue rounds a real half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    EXPECT_EQ(D->IntValue("Half", 0), 2);
    EXPECT_EQ(D->IntValue("Odd", 0), 4);
    EXPECT_EQ(D->IntValue("Neg", 0), -2);
    // A name is not a number, so the default comes back just as for a missing key.
    EXPECT_EQ(D->IntValue("N", 99), 99);
    EXPECT_EQ(D->IntValue("Missing", 7), 7);
    EXPECT_EQ(D->StringValue("S"), "abc");
    // StringValue takes a string's bytes, a name's text without the slash, or an array's Output
    // text. A number gives an empty string.
    EXPECT_EQ(D->StringValue("N"), "abc");
    EXPECT_EQ(D->StringValue("A"), "[ 1 2 ]");
    EXPECT_EQ(D->StringValue("Half"), "");
    EXPECT_EQ(D->DictType(), "Page");
    EXPECT_EQ(D->GetEntry(99).Key, nullptr);
}

// The handler receives the object number and sets Obj through the reference. Leaving it null means
// the reference cannot be resolved.
TEST(Structure, LookupHandlerResolvesReferences) {
    TPDFStructure S;
    TPDFObject* Target = S.NewNumeric(42);
    TPDFObject* Chained = S.NewIndirectRef(8, 0);
    S.SetOnIndObjLookup([&](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) {
        Obj = ObjNum == 7 ? Target : ObjNum == 9 ? Chained : nullptr;
    });
    auto* D = PDFCast<TPDFDictionary>(S.Decode("<< /L 7 0 R /C 9 0 R /X 5 0 R >>"));
    EXPECT_EQ(D->FindValueByKeyName("L"), Target);
    // IntValue resolves the reference as well, so it reads 42 from Target.
    EXPECT_EQ(D->IntValue("L", 0), 42);
    // One level only: a reference to a reference comes back as that reference.
    EXPECT_EQ(D->FindValueByKeyName("C"), Chained);
    // The handler gives null for object 5, so the lookup returns null rather than the reference.
    EXPECT_EQ(D->FindValueByKeyName("X"), nullptr);
}

// Expected text for each kind. Reals too small to print become "0" with no sign. Names escape
// space, slash, '#' and bytes from 0x80 as #XX. Literal strings escape parentheses, backslash and
// control characters. Hex strings print upper case.
TEST(Structure, OutputOfEveryKind) {
    TPDFStructure S;
    struct Case {
        TPDFObject* Obj;
        std::string Text;
    };
    const Case Cases[] = {
        {S.NewNull(), "null"},
        {S.NewBoolean(true), "true"},
        {S.NewNumeric(3), "3"},
        {S.NewNumeric(0.5), "0.5"},
        {S.NewNumeric(-1.25), "-1.25"},
        {S.NewNumeric(0.00001), "0"},
        {S.NewNumeric(-0.00001), "0"},
        {S.NewName("A B"), "/A#20B"},
        {S.NewName("a/b#\x80"), "/a#2Fb#23#80"},
        {S.NewString("a(b", smLiteral), "(a\\(b)"},
        {S.NewString("\\\r\n\t\b\f)", smLiteral), "(\\\\\\r\\n\\t\\b\\f\\))"},
        {S.NewString("\x01\xAB", smHex), "<01AB>"},
        {S.NewIndirectRef(12, 0), "12 0 R"},
        {S.NewIntArray({1, 2}), "[ 1 2 ]"},
    };
    for (const Case& C : Cases) EXPECT_EQ(C.Obj->Output(), C.Text);

    auto* D = S.NewDictionary();
    D->Add("Type", S.NewName("Page"));
    D->Add("Rotate", S.NewNumeric(90));
    // While OldFormat still holds its starting value, a dictionary prints one entry per line and
    // ends with a newline.
    EXPECT_EQ(D->Output(), "<<\n/Type /Page\n/Rotate 90\n>>\n");
    S.OldFormat = false;
    auto* One = S.NewDictionary();
    One->Add("A", S.NewNumeric(1));
    // With OldFormat cleared, this one-entry dictionary prints on a single line. D, with more
    // entries, still prints one entry per line at the next check.
    EXPECT_EQ(One->Output(), "<< /A 1 >>\n");
    // A nested dictionary already ends its line.
    D->Add("Sub", One);
    EXPECT_EQ(D->Output(), "<<\n/Type /Page\n/Rotate 90\n/Sub << /A 1 >>\n>>\n");

    auto* St = S.NewStream(std::string("xyz"), false);
    // With false the data is stored as given. /Length is its size, 3, and the text ends right
    // after endstream with no newline.
    EXPECT_EQ(St->Output(), "<< /Length 3 >>\nstream\nxyz\nendstream");

    // Long arrays break their lines.
    std::vector<int> Many(60, 12345);
    const std::string Long = S.NewIntArray(Many)->Output();
    // Sixty copies of 12345 make far more text than one line, so a line break must appear.
    EXPECT_NE(Long.find('\n'), std::string::npos);
    TPDFStructure Back;
    // A fresh structure parses the broken text back to all 60 items, showing the breaks are only
    // white space.
    EXPECT_EQ(PDFCast<TPDFArray>(Back.Decode(Long))->Count(), 60);
}

TEST(Structure, OutputRoundTripsThroughTheParser) {
    TPDFStructure S;
    const char* Src = "<< /Type /Font /W [1 [500 600.5] 3 0 R] /N (a\\)b\\\\) /H <00FF> "
                      "/E << >> /B false /Nm /x#23y >>";
    TPDFObject* First = S.Decode(Src);
    const std::string Text = First->Output();
    TPDFStructure S2;
    // The second output is compared with the first output, not with Src, because Output normalises
    // spacing and escapes. Only text already in output form can come back identical.
    EXPECT_EQ(S2.Decode(Text)->Output(), Text);
}

TEST(Structure, ArrayEditing) {
    TPDFStructure S;
    TPDFArray* A = S.NewIntArray({0, 1, 2, 3});
    TPDFObject* Two = A->GetItem(2);
    // Move takes the item at 0 and puts it at index 3.
    A->Move(0, 3); // 1 2 3 0
    EXPECT_EQ(A->Output(), "[ 1 2 3 0 ]");
    // Inserting at Count appends.
    A->Insert(4, S.NewNumeric(9));
    A->Insert(9, S.NewNumeric(8)); // out of range: ignored
    EXPECT_EQ(A->Output(), "[ 1 2 3 0 9 ]");
    // Two is the item object taken before the move. Deleting it removes the value 2 wherever it
    // now sits.
    A->DeleteObj(Two, false);
    EXPECT_EQ(A->Output(), "[ 1 3 0 9 ]");
    // Probe has S as owner but is never placed in the array. Both ItemIndexMatch and DeleteObj
    // with true find the item equal to 9 by value.
    TPDFNumeric Probe(&S);
    Probe.SetTo(9);
    EXPECT_EQ(A->ItemIndexMatch(&Probe), 3);
    // HasMatchingChild compares against text, so "0" matches the numeric 0.
    EXPECT_TRUE(A->HasMatchingChild("0"));
    A->DeleteObj(&Probe, true);
    EXPECT_EQ(A->Output(), "[ 1 3 0 ]");
    EXPECT_EQ(A->GetItem(-1), nullptr);
    EXPECT_EQ(A->GetItem(3), nullptr);
    EXPECT_TRUE(A->AllItemsNumeric());
    A->Add(S.NewNull());
    EXPECT_FALSE(A->AllItemsNumeric());
    // An empty array counts as all numeric.
    EXPECT_TRUE(S.NewArray()->AllItemsNumeric());
}

TEST(Structure, RemovalKeepsHeldObjectsAlive) {
    TPDFStructure S;
    TPDFArray* A = S.NewArray();
    TPDFObject* Item = S.NewNumeric(5);
    A->Add(Item);
    TPDFArray* Other = S.NewArray();
    Other->Add(Item);
    const int Before = S.ObjectCount();
    // Still held by the other array: stays registered.
    A->Delete(0);
    // Deleting from A does not free Item while Other still holds it, so the registered count is
    // unchanged.
    EXPECT_EQ(S.ObjectCount(), Before);
    EXPECT_EQ(A->Count(), 0);
    // Nobody holds it any more: removing it frees it.
    Other->ReplaceNoKill(0, S.NewNull());
    S.RemoveObject(Item);
    // RemoveObject then frees Item. The null made for the swap keeps the count at Before.
    EXPECT_EQ(S.ObjectCount(), Before);  // one freed, one new null
    // Common names are never freed.
    TPDFName* T = S.NewCommonName("Type");
    const int Count = S.ObjectCount();
    // Removing a common name is ignored, so the count stays the same.
    S.RemoveObject(T);
    EXPECT_EQ(S.ObjectCount(), Count);
    S.Clear();
    // Clear releases everything, common names included.
    EXPECT_EQ(S.ObjectCount(), 0);
}

TEST(Structure, CommonNames) {
    TPDFStructure S;
    // "Type" is shared: each request gives the same object.
    EXPECT_EQ(S.NewCommonName("Type"), S.NewCommonName("Type"));
    TPDFName* F1 = S.NewCommonName("Foo");
    TPDFName* F2 = S.NewCommonName("Foo");
    // "Foo" gets a new object on each call, yet both are still flagged Common. NewName never
    // flags, even for "Type".
    EXPECT_NE(F1, F2);
    EXPECT_TRUE(F1->Common());
    EXPECT_TRUE(F2->Common());
    EXPECT_FALSE(S.NewName("Type")->Common());
    // Keys added through Add share the common name object.
    auto* D1 = S.NewDictionary();
    auto* D2 = S.NewDictionary();
    D1->Add("Length", S.NewNumeric(1));
    D2->Add("Length", S.NewNumeric(2));
    // Add puts keys through the common names, so both dictionaries point at one key object.
    EXPECT_EQ(D1->GetEntry(0).Key, D2->GetEntry(0).Key);
    D1->RenameKey("Length", "L");
    // RenameKey edits the shared key object in place, so the rename in D1 also shows in D2.
    // Renaming a common key changes every dictionary that uses it.
    EXPECT_EQ(D2->GetEntry(0).Key->Value(), "L"); // the shared object itself changed
}

TEST(Structure, DictionaryEditing) {
    TPDFStructure S;
    auto* D = PDFCast<TPDFDictionary>(S.Decode("<< /A 1 /B [1 2] /C 3 >>"));
    D->Add("A", S.NewNumeric(9));
    // Adding an existing key replaces its value at the same index instead of appending.
    EXPECT_EQ(D->FindIndexByKeyName("A"), 0); // replaced in place
    EXPECT_EQ(D->IntValue("A", 0), 9);
    D->Add("Self", D); // a dictionary never holds itself
    EXPECT_EQ(D->FindIndexByKeyName("Self"), -1);
    D->PurgeKey("B");
    EXPECT_EQ(D->FindIndexByKeyName("B"), -1);
    D->DeleteEntryByKeyName("C");
    // After the replace, PurgeKey and DeleteEntryByKeyName leave only A.
    EXPECT_EQ(D->Count(), 1);

    TPDFStructure Other;
    auto* Src = PDFCast<TPDFDictionary>(Other.Decode("<< /A 5 /X (x) >>"));
    // AddDict keeps keys D already has and copies only the missing ones.
    D->AddDict(Src); // A stays, X comes across through text
    EXPECT_EQ(D->IntValue("A", 0), 9);
    EXPECT_EQ(D->StringValue("X"), "x");
    // The copy is made into S, so its owner is S rather than Other.
    EXPECT_EQ(D->FindValueByKeyName("X")->Owner(), &S);
    // Assign replaces D's entries with Src's, so A becomes 5 and D ends with A and X.
    D->Assign(Src);
    EXPECT_EQ(D->IntValue("A", 0), 5);
    EXPECT_EQ(D->Count(), 2);
}

TEST(Structure, StreamLengthAndFilter) {
    TPDFStructure S;
    auto* D = PDFCast<TPDFDictionary>(S.Decode("<< /Length 5 0 R /Filter /ASCIIHexDecode >>"));
    TPDFStream* St = S.NewStreamWithDict("raw", D);
    EXPECT_EQ(St->Stream(), "raw");
    // Building the stream leaves the dictionary's indirect /Length as it was.
    EXPECT_TRUE(PDFIs<TPDFIndRef>(D->FindValueByKeyName("Length", false)));
    St->SetTo("hello hello hello hello", true);
    // With true the stored data is compressed. /Length is set directly to the stored size, not to
    // the 23-character input.
    EXPECT_EQ(D->IntValue("Length", -1), static_cast<int>(St->Stream().size()));
    EXPECT_EQ(D->StringValue("Filter"), "FlateDecode");
    St->SetTo("plain", false);
    EXPECT_EQ(D->IntValue("Length", -1), 5);
    // Storing without compression writes /Length 5 and drops /Filter altogether.
    EXPECT_EQ(D->FindValueByKeyName("Filter"), nullptr);

    TBVDMemoryStream Mem(std::string("memory data"));
    // ReadFromStream reads the whole memory stream and updates /Length to 11.
    St->ReadFromStream(Mem, false);
    EXPECT_EQ(St->Stream(), "memory data");
    EXPECT_EQ(D->IntValue("Length", -1), 11);
}

TEST(Structure, Rectangle) {
    TPDFStructure S;
    TPDFRectangle R(PDFCast<TPDFArray>(S.Decode("[612 792 0 0]")));
    ASSERT_TRUE(R.IsRectangle());
    // The corners are normalised: [612 792 0 0] gives Left 0, Bottom 0, Right 612 and Top 792.
    EXPECT_EQ(R.Left(), 0);
    EXPECT_EQ(R.Bottom(), 0);
    EXPECT_EQ(R.Right(), 612);
    EXPECT_EQ(R.Top(), 792);
    EXPECT_EQ(R.GetDimension(pdWidth), 612);
    EXPECT_EQ(R.GetDimension(pdHeight), 792);
    // IsRectangle needs four numeric items. Three items, a name, or no array at all fail.
    EXPECT_FALSE(TPDFRectangle(PDFCast<TPDFArray>(S.Decode("[0 0 612]"))).IsRectangle());
    EXPECT_FALSE(TPDFRectangle(PDFCast<TPDFArray>(S.Decode("[0 0 612 /A]"))).IsRectangle());
    EXPECT_FALSE(TPDFRectangle(nullptr).IsRectangle());
}

TEST(Structure, NumericAsIntegerRoundsHalfToEven) {
    TPDFStructure S;
    // Halves round to even. Values beyond int range clamp: 1e12 gives 2147483647 and -1e12 gives
    // the int minimum.
    const std::pair<double, int> Cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4},
                                            {2.49, 2}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
    for (auto [V, I] : Cases) EXPECT_EQ(S.NewNumeric(V)->AsInteger(), I) << V;
}

TEST(TextString, Decoding) {
    struct Case {
        std::string Bytes;
        std::u16string Text;
    };
    const Case Cases[] = {
        {std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00", 8), u"A\U0001F600"},
        {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), u"\uFFFD"},
        {std::string("\xFE\xFF\xDC\x00\x00\x41", 6), u"\uFFFDA"},
        {std::string("\xFE\xFF\xD8\x00", 4), u"\uFFFD"},
        {std::string("\xFE\xFF\xFE\xFF\x00\x41\xFE\xFF", 8), u"A\uFEFF"},
        {std::string("\xFE\xFF\x00\x41\x42", 5), u"A\u4200"},
        {std::string("\xFE\xFF\xFF\xFE\xFD\xD0", 6), u"\uFFFD\uFFFD"},
        {std::string("\xFE\xFF\xD8\x3F\xDF\xFF", 6), u"\uFFFD"}, // U+1FFFF
        {std::string("\xFF\xFE\x41\x00\x00\xD8\x42", 7), u"A\xD800"},
        {"\x80", u"\u2022"},
        {"\x16\x7F\x9F\xAD\xA0\x18", u"\u0017\uFFFD\uFFFD\uFFFD\u20AC\u02D8"},
        {"abc", u"abc"},
        {"", u""},
    };
    // Bytes after an FE FF mark are read as big-endian UTF-16, with broken surrogates becoming
    // U+FFFD. Other input maps byte by byte through PDFDocEncoding, where undefined codes also
    // become U+FFFD.
    for (const Case& C : Cases) EXPECT_EQ(PDFTextStringToUnicode(C.Bytes), C.Text);
}

TEST(TextString, Encoding) {
    struct Case {
        std::u16string Text;
        std::string Bytes;
    };
    const Case Cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u2022\u20AC\u00E9", "\x80\xA0\xE9"},
        {u"\u0017", "\x17"},
        {u"A\u0416", std::string("\xFE\xFF\x00\x41\x04\x16", 6)},
        {u"\U0001F600", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
        {u"\x0416\xDC00", std::string("\xFE\xFF\x04\x16\xFF\xFD", 6)},
        // Length-prefixed: two private-use characters carry the count.
        {u"\uE702\uF800abcd", "ab"},
        {u"\uE7FF\uF8FFab", "ab"},
    };
    // Text that PDFDocEncoding can hold is written one byte per character. Anything else is
    // written as FE FF and big-endian UTF-16, with a lone surrogate written as U+FFFD.
    for (const Case& C : Cases) EXPECT_EQ(UnicodeToPDFTextString(C.Text), C.Bytes);
}

// Our PDFDocEncoding table against the reference copy of the published one.
TEST(TextString, PDFDocEncodingMatchesReference) {
    std::ifstream In(PDF_SHARED_DIR "/data/pdfdocencoding.tsv");
    // Without the data file the test is skipped instead of failing.
    if (!In) GTEST_SKIP() << "reference data not available";
    std::string Line;
    int Checked = 0;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#') continue;
        std::istringstream F(Line);
        std::string Code, Hex, Uni, Status;
        // The columns are tab separated. Only the decimal code and the hexadecimal Unicode value
        // are used.
        std::getline(F, Code, '\t');
        std::getline(F, Hex, '\t');
        std::getline(F, Uni, '\t');
        std::getline(F, Status, '\t');
        // Rows whose code is not decimal, or that have no Unicode value, are passed over.
        if (Code.empty() || !isdigit(static_cast<unsigned char>(Code[0])) || Uni.empty()) continue;
        const int C = std::stoi(Code);
        if (C == 0x16) continue; // the published table's odd 0x16 entry is checked above
        EXPECT_EQ(int(PDFDocEncodingToUnicode(static_cast<uint8_t>(C))), std::stoi(Uni, nullptr, 16))
            << "code " << C;
        ++Checked;
    }
    // Requiring more than 200 checked rows keeps a truncated or misread file from passing with
    // nothing compared.
    EXPECT_GT(Checked, 200);
}
