// The COM runtime: strings, variants, the class registry, thread initialisation and identifiers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "com/Com.h"

namespace {

struct BstrCase {
    const char* name;
    // A function rather than a ready string, so each test allocates its own BSTR and frees it
    // itself. Lambdas without captures convert to this pointer type.
    BSTR (*make)();
    // Expects a null BSTR; content is then not compared.
    bool null;
    std::u16string content;  // including any embedded zero
};

// Null text and empty text differ: the first gives a null pointer, the second an allocated string
// of length 0. Literals with an embedded zero are given an explicit length, because otherwise they
// would end at that zero. FromUtf8 turns four bytes into two UTF-16 units, one for the three-byte
// character and one for the exclamation mark.
const BstrCase kBstrCases[] = {
    {"FromText", [] { return SysAllocString(u"abc"); }, false, u"abc"},
    {"FromNullText", [] { return SysAllocString(nullptr); }, true, u""},
    {"Empty", [] { return SysAllocString(u""); }, false, u""},
    {"FirstCharacters", [] { return SysAllocStringLen(u"abcdef", 3); }, false, u"abc"},
    {"ZeroFilled", [] { return SysAllocStringLen(nullptr, 2); }, false, std::u16string(2, u'\0')},
    {"EmbeddedZeroKept", [] { return com::AllocBstr(std::u16string_view(u"a\0b", 3)); }, false,
     std::u16string(u"a\0b", 3)},
    {"FromUtf8", [] { return com::AllocBstrFromUtf8("\xec\xb9\xb4!"); }, false, u"\uce74!"},
    {"InvalidUtf8BecomesReplacement", [] { return com::AllocBstrFromUtf8("a\xff"); }, false,
     u"a\ufffd"},
};

class BstrTest : public ::testing::TestWithParam<BstrCase> {};

// Every string carries its length and a terminator; freeing it is checked under ASan.
TEST_P(BstrTest, LengthContentAndTerminator) {
    const BstrCase& c = GetParam();
    BSTR s = c.make();

    if (c.null) {
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(SysStringLen(s), 0u);
    } else {
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(SysStringLen(s), c.content.size());
        // Built from pointer and length, because the pointer alone would stop at the first zero
        // and turn the three units of EmbeddedZeroKept into one.
        EXPECT_EQ(std::u16string(s, SysStringLen(s)), c.content);
        EXPECT_EQ(s[SysStringLen(s)], u'\0');
    }
    // Also reached with the null string, which SysFreeString accepts and ignores.
    SysFreeString(s);
}

INSTANTIATE_TEST_SUITE_P(Com, BstrTest, ::testing::ValuesIn(kBstrCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VariantCase {
    const char* name;
    // Runs on a variant that VariantInit has already emptied, so a row sets only the members it
    // needs.
    void (*fill)(VARIANT&);
};

const VariantCase kVariantCases[] = {
    {"Empty", [](VARIANT&) {}},
    {"Integer",
     [](VARIANT& v) {
         v.vt = VT_I4;
         v.lVal = 42;
     }},
    {"String",
     [](VARIANT& v) {
         v.vt = VT_BSTR;
         v.bstrVal = SysAllocString(u"FriendlyName");
     }},
    {"NullString",
     [](VARIANT& v) {
         v.vt = VT_BSTR;
         v.bstrVal = nullptr;
     }},
};

class VariantTest : public ::testing::TestWithParam<VariantCase> {};

// Clearing frees what the variant owns (a leak or double free shows under ASan) and empties it.
TEST_P(VariantTest, ClearFreesAndEmpties) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    GetParam().fill(v);

    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Expected in each row, the integer one included, so clearing has to reset the value and not
    // just the type. It also keeps the second clear from finding an old string.
    EXPECT_EQ(v.bstrVal, nullptr);
    EXPECT_EQ(VariantClear(&v), S_OK);  // a cleared variant clears again harmlessly
}

INSTANTIATE_TEST_SUITE_P(Com, VariantTest, ::testing::ValuesIn(kVariantCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComVariant, ClearOfNullIsRefused) {
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// A minimal object for the registry tests.
class Counted final : public IUnknown {
  public:
    // Counts the objects not yet destroyed, across all tests, so that a forgotten Release shows up
    // as a number other than zero.
    static inline std::atomic<int> alive{0};
    Counted() { ++alive; }
    // Answers to IUnknown alone. The out pointer is nulled before the check, so a refusal leaves
    // null, and a success adds a reference that the caller must release.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Keeps the new count in a local, because refs_ no longer exists once the object has
        // deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  private:
    // Private, so outside code cannot delete the object or put it on the stack; its life ends
    // through Release.
    ~Counted() { --alive; }
    // Starts at one, the reference held by whoever called new.
    ULONG refs_ = 1;
};

constexpr CLSID kTestClass = {0x7E570001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kFailingClass = {0x7E570002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kUnknownClass = {0x7E570003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kOtherInterface = {0x7E571000, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// The factory's own reference covers the query and is then dropped. On success the count goes 1,
// 2, 1 and the caller holds the last reference; on a refused interface it goes 1, 0 and the object
// is destroyed.
HRESULT CreateCounted(REFIID riid, void** ppv) {
    Counted* object = new Counted();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

struct CreateCase {
    const char* name;
    CLSID clsid;
    IID iid;
    // Passes a non-null outer object, which asks for aggregation.
    bool outer;
    DWORD context;
    HRESULT result;
};

// Aggregation and OutOfProcessOnly use the registered class, so their failures come from the outer
// object and from the context alone.
const CreateCase kCreateCases[] = {
    {"Registered", kTestClass, IID_IUnknown, false, CLSCTX_INPROC_SERVER, S_OK},
    {"ServerOrHandler", kTestClass, IID_IUnknown, false,
     CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, S_OK},
    {"NotRegistered", kUnknownClass, IID_IUnknown, false, CLSCTX_INPROC_SERVER,
     REGDB_E_CLASSNOTREG},
    {"InterfaceNotOffered", kTestClass, kOtherInterface, false, CLSCTX_INPROC_SERVER,
     E_NOINTERFACE},
    // Its factory leaves a pointer behind with its failure; the caller still gets null.
    {"FactoryFails", kFailingClass, IID_IUnknown, false, CLSCTX_INPROC_SERVER, E_OUTOFMEMORY},
    {"Aggregation", kTestClass, IID_IUnknown, true, CLSCTX_INPROC_SERVER, CLASS_E_NOAGGREGATION},
    {"OutOfProcessOnly", kTestClass, IID_IUnknown, false, 0x4, REGDB_E_CLASSNOTREG},
};

class CreateTest : public ::testing::TestWithParam<CreateCase> {
  protected:
    // Registers both classes anew for each test, and TearDown removes them again, so no test
    // depends on what another left in the registry. kUnknownClass is deliberately not among them.
    void SetUp() override {
        com::RegisterClass(kTestClass, CreateCounted);
        com::RegisterClass(kFailingClass, [](REFIID, void** ppv) {
            // Static, so the pointer left behind is non-null and still valid after the factory
            // returns.
            static int junk;
            *ppv = &junk;
            return E_OUTOFMEMORY;
        });
    }
    void TearDown() override {
        com::UnregisterClass(kTestClass);
        com::UnregisterClass(kFailingClass);
        // Checked after the test has released what it holds: both the created object and the outer
        // one must be gone.
        EXPECT_EQ(Counted::alive, 0);
    }
};

TEST_P(CreateTest, CoCreateInstance) {
    const CreateCase& c = GetParam();
    Counted* outer = c.outer ? new Counted() : nullptr;
    void* object = reinterpret_cast<void*>(0x1);  // whatever the caller left there

    EXPECT_EQ(CoCreateInstance(c.clsid, outer, c.context, c.iid, &object), c.result);

    if (SUCCEEDED(c.result)) {
        ASSERT_NE(object, nullptr);
        // A result of zero proves that the caller held the only reference, so neither the factory
        // nor CoCreateInstance kept one.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    } else {
        EXPECT_EQ(object, nullptr);
    }
    if (outer != nullptr) outer->Release();
}

INSTANTIATE_TEST_SUITE_P(Com, CreateTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComRegistry, UnregisteredClassIsNoLongerCreated) {
    com::RegisterClass(kTestClass, CreateCounted);
    com::UnregisterClass(kTestClass);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(ComRegistry, NullOutPointerIsRefused) {
    // The class is unregistered too, yet E_POINTER is expected: the missing out pointer takes
    // precedence over the failed lookup.
    EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
}

// Initialisation is per thread: S_OK the first time on each thread, S_FALSE after.
TEST(ComInit, CoInitializePerThread) {
    auto sequence = [] {
        std::vector<HRESULT> results;
        for (int i = 0; i < 3; ++i) results.push_back(CoInitialize(nullptr));
        return results;
    };
    std::vector<HRESULT> first;
    std::vector<HRESULT> second;
    // A new thread starts uninitialised whatever ran earlier on the test's own thread. Joining at
    // once ends the first before the second starts and before its results are read.
    std::thread([&] { first = sequence(); }).join();
    std::thread([&] { second = sequence(); }).join();

    const std::vector<HRESULT> expected = {S_OK, S_FALSE, S_FALSE};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

TEST(ComGuid, IsEqualGUIDComparesEveryByte) {
    constexpr GUID base = {0x01234567, 0x89AB, 0xCDEF, {0, 1, 2, 3, 4, 5, 6, 7}};
    GUID same = base;
    EXPECT_TRUE(IsEqualGUID(base, same));
    EXPECT_FALSE(IsEqualGUID(base, GUID_NULL));
    for (std::size_t i = 0; i < sizeof(GUID); ++i) {
        GUID other = base;
        // Flipping one bit changes the byte whatever its value was, so each round differs from
        // base in exactly one position. The comparison is then made in both directions.
        reinterpret_cast<unsigned char*>(&other)[i] ^= 0x80;
        EXPECT_FALSE(IsEqualGUID(base, other)) << "byte " << i;
        EXPECT_FALSE(IsEqualGUID(other, base)) << "byte " << i;
    }
}

}  // namespace
