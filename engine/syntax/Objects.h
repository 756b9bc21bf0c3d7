// PDF objects, their owner and the object parser.
//
// Lifetime rule: every TPDFObject belongs to the TPDFStructure that made it
// and is valid while its owner lives. Containers (arrays, dictionaries,
// streams) hold plain, non-owning pointers to objects of the same owner and
// never free anything. A TPDFIndRef holds only numbers; it resolves through
// its owner's OnIndObjLookup event (or through a reader) and never caches a
// pointer into another owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "syntax/Errors.h"

namespace Orvane {

class TPDFStructure;
class TPDFObject;
class TPDFName;
class TPDFDictionary;
class TBrevadocStringList;
class TBVDStream;

using TBVDByteArrayType = std::vector<uint8_t>;

enum TPDFStringMode { smLiteral, smHex };

// Resolves a reference: Sender is the TPDFIndRef being resolved; the handler
// sets Obj to the object, or nullptr when there is none.
using TIndObjLookupEvent =
    std::function<void(TPDFObject* Sender, int ObjNum, int GenNum, TPDFObject*& Obj)>;
using TNewIndObjEvent =
    std::function<void(TPDFObject* Sender, int& ObjNum, int& GenNum, TPDFObject* Obj)>;

// ---------------------------------------------------------------------------

class TPDFObject {
public:
    explicit TPDFObject(TPDFStructure* AOwner) : FOwner(AOwner) {}
    virtual ~TPDFObject() = default;
    TPDFObject(const TPDFObject&) = delete;
    TPDFObject& operator=(const TPDFObject&) = delete;

    // The object's PDF source text.
    virtual std::string Output() const = 0;
    // Gives the object back to its owner.
    virtual void Purge();
    // Adds Offset to the object number of every reference inside.
    virtual void ShiftIndRef(int Offset);
    // Does this object directly hold AObject?
    virtual bool HasChild(const TPDFObject* AObject) const;

    void Own(int ObjNum, int GenNum) {
        FIndObjNum = ObjNum;
        FIndGenNum = GenNum;
        FIsIndirect = true;
    }

    TPDFStructure* Owner() const { return FOwner; }
    bool IsIndirect() const { return FIsIndirect; }
    int32_t IndObjNum() const { return FIndObjNum; }
    int32_t IndGenNum() const { return FIndGenNum; }
    char SpyType() const { return FSpyType; }

protected:
    friend class TPDFStructure;
    TPDFStructure* FOwner;
    bool FIsIndirect = false;
    int32_t FIndObjNum = 0;
    int32_t FIndGenNum = 0;
    // Kind tag set by each constructor (B n s N A D S I 0). The kinds are
    // final classes, so the tag is exactly their class membership; PDFCast
    // uses it as a cheap type test.
    char FSpyType = 0;
    // Made in its owner's object blocks: only destroyed when given back, the
    // memory goes with the owner.
    bool FInBlock = false;
};

class TPDFNull final : public TPDFObject {
public:
    static constexpr char cSpyType = '0';
    explicit TPDFNull(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override { return "null"; }
};

class TPDFBoolean final : public TPDFObject {
public:
    static constexpr char cSpyType = 'B';
    explicit TPDFBoolean(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override { return FValue ? "true" : "false"; }
    bool AsBoolean() const { return FValue; }
    void SetTo(bool Value) { FValue = Value; }

private:
    bool FValue = false;
};

class TPDFNumeric final : public TPDFObject {
public:
    static constexpr char cSpyType = 'n';
    explicit TPDFNumeric(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    double AsDouble() const { return FValue; }
    // Nearest integer, halves to the even neighbour; saturates outside the
    // 32-bit range (NaN gives 0).
    int32_t AsInteger() const;
    void SetTo(double Value) { FValue = Value; }

private:
    double FValue = 0.0;
};

class TPDFString final : public TPDFObject {
public:
    static constexpr char cSpyType = 's';
    explicit TPDFString(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    const std::string& AsString() const { return FValue; }
    std::u16string AsTextString() const;
    void SetTo(const std::string& Value) { FValue = Value; }
    void SetTo(std::string&& Value) { FValue = std::move(Value); }
    void SetToTextString(const std::u16string& Value);

    TPDFStringMode StringMode = smLiteral;

private:
    std::string FValue;
};

class TPDFName final : public TPDFObject {
public:
    static constexpr char cSpyType = 'N';
    explicit TPDFName(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    const std::string& Value() const { return FValue; }
    void SetTo(const std::string& Value) { FValue = Value; }
    bool Common() const { return FCommon; }

private:
    friend class TPDFStructure;
    std::string FValue;
    bool FCommon = false;
};

class TPDFArray final : public TPDFObject {
public:
    static constexpr char cSpyType = 'A';
    explicit TPDFArray(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    void Purge() override;
    void ShiftIndRef(int Offset) override;
    bool HasChild(const TPDFObject* AObject) const override;

    int Count() const { return static_cast<int>(Items.size()); }
    TPDFObject* GetItem(int Index) const {
        return (Index >= 0 && Index < Count()) ? Items[static_cast<size_t>(Index)] : nullptr;
    }
    void Add(TPDFObject* Value);
    void Insert(int Index, TPDFObject* Value);
    void Replace(int Index, TPDFObject* Obj);
    void ReplaceNoKill(int Index, TPDFObject* Obj);
    void Delete(int Index);
    void DeleteObj(TPDFObject* Obj, bool ByOutput);
    void Move(int Index, int NewPos);
    void Clear();
    // Makes room for Count more items without reallocating.
    void ReserveItems(int ACount);
    int Reserved() const { return static_cast<int>(Items.capacity() - Items.size()); }
    bool HasMatchingChild(const std::string& Test) const;
    int ItemIndexMatch(const TPDFObject* AObject) const;
    bool AllItemsNumeric() const;

    // The used items; spare capacity is the vector's.
    std::vector<TPDFObject*> Items;
};

struct TPDFEntry {
    TPDFName* Key = nullptr;
    TPDFObject* Value = nullptr;
};

class TPDFDictionary final : public TPDFObject {
public:
    static constexpr char cSpyType = 'D';
    explicit TPDFDictionary(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    void Purge() override;
    void ShiftIndRef(int Offset) override;
    bool HasChild(const TPDFObject* AObject) const override;

    int Count() const { return static_cast<int>(Entries.size()); }
    void Assign(TPDFDictionary* Dict);
    std::string DictType() const;
    int FindIndexByKeyName(std::string_view Key) const;
    TPDFObject* FindValueByKeyName(std::string_view Key, bool FollowRef = true) const;
    int IntValue(std::string_view Key, int Default) const;
    std::string StringValue(std::string_view Key) const;
    void Add(const std::string& KeyName, TPDFObject* Value);
    void DeleteEntryByKeyName(std::string_view Key);
    void PurgeKey(const std::string& Key);
    void AddDict(TPDFDictionary* Dict);
    void Clear();
    void RenameKey(std::string_view OldName, const std::string& NewName);
    TPDFEntry GetEntry(int Index) const;
    void SetEntry(const TPDFEntry& Entry);

    std::vector<TPDFEntry> Entries;
};

class TPDFStream final : public TPDFObject {
public:
    static constexpr char cSpyType = 'S';
    // Makes the stream with a new empty dictionary of the same owner.
    explicit TPDFStream(TPDFStructure* AOwner);
    // Takes ADictionary (of the same owner) as the stream's dictionary.
    TPDFStream(TPDFStructure* AOwner, TPDFDictionary* ADictionary);

    std::string Output() const override;
    void Purge() override;
    void ShiftIndRef(int Offset) override;
    bool HasChild(const TPDFObject* AObject) const override;

    TPDFDictionary* Dictionary() const { return FDictionary; }
    // The content exactly as stored (still encoded, possibly encrypted).
    const std::string& Stream() const { return FStream; }
    // Stores the bytes and updates /Length.
    void SetStream(std::string Value);
    // Replaces the content without touching the dictionary (readers that
    // decrypt or re-encrypt in place use it).
    void SetRawStream(std::string Value) { FStream = std::move(Value); }
    std::string& RawStream() { return FStream; }
    TPDFObject* LinkedObject() const { return FLinkedObject; }
    void SetLinkedObject(TPDFObject* Value) { FLinkedObject = Value; }

    void SetDict(TPDFDictionary* NewDictionary);
    void SetTo(const std::string& NewStream, bool Compress);
    void SetToTextString(const std::u16string& NewStream, bool Compress);
    void ReadFromStream(TBVDStream& Source, bool Deflate);

    // The stream's bytes decoded through its filter chain. Implemented by
    // the filters library (engine/filters), which every user of decoded
    // data links.
    std::string GetDecodedStream() const;
    std::u16string GetDecodedTextStream() const;

private:
    TPDFDictionary* FDictionary;
    std::string FStream;
    TPDFObject* FLinkedObject = nullptr;
};

class TPDFIndRef final : public TPDFObject {
public:
    static constexpr char cSpyType = 'I';
    explicit TPDFIndRef(TPDFStructure* AOwner) : TPDFObject(AOwner) { FSpyType = cSpyType; }
    std::string Output() const override;
    void ShiftIndRef(int Offset) override { ObjNum += Offset; }
    // The object this reference names, through the owner's lookup event;
    // nullptr when the owner has none.
    TPDFObject* Obj();
    void CopyRef(const TPDFIndRef* Source);

    int32_t GenNum = 0;
    int32_t ObjNum = 0;
};

// Cheap, exact type test: the kinds are final, so the tag is the class.
template <class T> inline T* PDFCast(TPDFObject* AObject) {
    return (AObject && AObject->SpyType() == T::cSpyType) ? static_cast<T*>(AObject) : nullptr;
}
template <class T> inline const T* PDFCast(const TPDFObject* AObject) {
    return (AObject && AObject->SpyType() == T::cSpyType) ? static_cast<const T*>(AObject)
                                                          : nullptr;
}
template <class T> inline bool PDFIs(const TPDFObject* AObject) {
    return AObject && AObject->SpyType() == T::cSpyType;
}

// ---------------------------------------------------------------------------

enum TPDFDimension { pdLeft, pdTop, pdWidth, pdHeight, pdRight, pdBottom };

// View of a four-number array as a rectangle (normalised so that lower-left
// is below and left of upper-right).
class TPDFRectangle {
public:
    explicit TPDFRectangle(TPDFArray* AArray);
    bool IsRectangle() const { return FArray != nullptr; }
    double Left() const;
    double Bottom() const;
    double Right() const;
    double Top() const;
    double Width() const { return Right() - Left(); }
    double Height() const { return Top() - Bottom(); }
    void SetLeft(double Value);
    void SetBottom(double Value);
    void SetRight(double Value);
    void SetTop(double Value);
    double GetDimension(TPDFDimension Dimension) const;

private:
    TPDFArray* FArray = nullptr;
    TPDFNumeric* FLLX = nullptr;
    TPDFNumeric* FLLY = nullptr;
    TPDFNumeric* FURX = nullptr;
    TPDFNumeric* FURY = nullptr;
};

// ---------------------------------------------------------------------------

class TPDFStructure {
public:
    TPDFStructure();
    ~TPDFStructure();
    TPDFStructure(const TPDFStructure&) = delete;
    TPDFStructure& operator=(const TPDFStructure&) = delete;

    void Clear();

    TPDFNull* NewNull();
    TPDFBoolean* NewBoolean(bool Value);
    TPDFNumeric* NewNumeric(double Value);
    TPDFName* NewName(const std::string& Value);
    TPDFName* NewName(std::string&& Value);
    TPDFName* NewCommonName(const std::string& Value);
    TPDFString* NewString(const std::string& Value, TPDFStringMode Mode);
    TPDFString* NewTextString(const std::u16string& Value);
    TPDFIndRef* NewIndirectRef(int ObjNum, int GenNum);
    TPDFDictionary* NewDictionary();
    TPDFArray* NewArray();
    TPDFArray* NewArray(std::initializer_list<TPDFObject*> AItems);
    TPDFArray* NewArray(const std::vector<TPDFObject*>& AItems);
    TPDFArray* NewIntArray(const std::vector<int>& Values);
    TPDFArray* NewDoubleArray(const std::vector<double>& Values);
    TPDFStream* NewStream(const std::string& Value, bool Compress);
    TPDFStream* NewStream(const TBVDByteArrayType& Value, bool Compress);
    TPDFStream* NewTextStream(const std::u16string& Value, bool Compress);
    TPDFStream* NewStreamWithDict(const std::string& Value, TPDFDictionary* StreamDict);

    // Registers an object made elsewhere; the owner frees it from now on.
    TPDFObject* AddObject(std::unique_ptr<TPDFObject> Obj);
    void RemoveObject(TPDFObject* Obj);
    void ReserveObjects(int ACount);
    int GetObjectCount() const { return static_cast<int>(Objects.size()); }
    int ObjectCount() const { return GetObjectCount(); }
    TPDFObject* GetObject(int Index) const;
    TPDFName* FindName(std::string_view Name) const;

    void ShiftIndRef(int Offset, bool ZeroGen);
    void ReplaceIndRef(const TBrevadocStringList& AddedObjects, int Offset);

    // Parser entry points. They never raise: malformed input gives a
    // TPDFNull (Decode) or the stated fallback.
    TPDFObject* Decode(std::string_view Source);
    TPDFObject* DecodeWithLength(std::string_view Source, int& ObjectLength);
    static std::string DecodeString(std::string_view Source);
    static std::string DecodeHex(std::string_view Source);
    // The same, into Out (replacing what it held): a caller that decodes string after string
    // keeps one buffer instead of allocating one per string.
    static void DecodeString(std::string_view Source, std::string& Out);
    static void DecodeHex(std::string_view Source, std::string& Out);

    const TIndObjLookupEvent& OnIndObjLookup() const { return FOnIndObjLookup; }
    void SetOnIndObjLookup(TIndObjLookupEvent Value) { FOnIndObjLookup = std::move(Value); }
    const TNewIndObjEvent& OnNewIndObj() const { return FOnNewIndObj; }
    void SetOnNewIndObj(TNewIndObjEvent Value) { FOnNewIndObj = std::move(Value); }

    bool OldFormat = true;
    std::string PDFPrecision = "0.0000";
    int32_t PDFPrecNum = 4;

private:
    template <class T, class... A> T* Make(A&&... Args);
    // Room for one object in the current block, a new block when it is full.
    void* Allocate(size_t Size);

    struct TObjectDeleter {
        void operator()(TPDFObject* Obj) const noexcept;
    };

    // The objects the parser makes live in blocks that grow with the structure: a parsed
    // page or font dictionary is hundreds of small objects, and one allocation for each
    // cost more than the parsing. Declared before Objects, so they outlive them.
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    std::byte* FBlockNext = nullptr;
    size_t FBlockLeft = 0;
    size_t FNextBlockSize = 0;
    std::vector<std::unique_ptr<TPDFObject, TObjectDeleter>> Objects;
    TIndObjLookupEvent FOnIndObjLookup;
    TNewIndObjEvent FOnNewIndObj;
};

// Number text to double, as the object parser and the content-stream
// interpreter read numbers: digits, one optional point, an optional leading
// minus; anything else gives 0. A whole part beyond 64 bits counts as 0.
double DecimalStrToFloat(std::string_view Text);

// PDF text strings: bytes to UTF-16 and back (PDFDocEncoding or UTF-16 with
// byte-order mark).
std::u16string PDFTextStringToUnicode(std::string_view Bytes);
std::string UnicodeToPDFTextString(const std::u16string& Text);
// The Unicode value of one PDFDocEncoding byte.
char16_t PDFDocEncodingToUnicode(uint8_t Code);

// zlib-compresses bytes for streams written with /FlateDecode.
std::string PDFDeflate(std::string_view Data);

} // namespace Orvane
