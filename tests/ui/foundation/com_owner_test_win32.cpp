/*
 * Checks that ComOwner gives exactly one Release for each reference it holds, and takes an AddRef
 * only through share. Two kinds of interface are used: one built on the SDK's IUnknown class, and
 * one declared by hand as a struct whose first member points to a table of function slots.
 * expectOneReleasePerReference runs the same cases against each kind of object. It zeroes the
 * object's counters before each case, then compares them with the expected AddRef and Release
 * counts.
 */
#include "ui/foundation/com_owner_win32.h"

#include <gtest/gtest.h>

#include <utility>

namespace tolzeb::ui {
namespace {

// An interface of the compiler's headers, counting its references taken and released.
struct CountedUnknown : IUnknown {
  int addRefs = 0;
  int releases = 0;
  // Never expected to be reached. It answers that no interface is available and clears the out
  // pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++addRefs); }
  // Returns a fixed count, so nothing is ever freed; the object lives on the test's stack.
  ULONG STDMETHODCALLTYPE Release() override {
    ++releases;
    return 1;
  }
};

// An interface declared by hand as a table of slots, IUnknown's three first.
struct HandDeclared;
// The slots follow IUnknown's order: QueryInterface, AddRef, Release.
struct HandDeclaredSlots {
  HRESULT(STDMETHODCALLTYPE* queryInterface)(HandDeclared*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* addRef)(HandDeclared*);
  ULONG(STDMETHODCALLTYPE* release)(HandDeclared*);
};
// vtbl is the first member, so the object begins with its table pointer, as a COM object does.
struct HandDeclared {
  const HandDeclaredSlots* vtbl;
  int addRefs = 0;
  int releases = 0;
};

HRESULT STDMETHODCALLTYPE noInterface(HandDeclared*, REFIID, void** out) {
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE countAddRef(HandDeclared* self) { return ULONG(++self->addRefs); }
// Unlike CountedUnknown, this returns the running count; the cases read only the counters.
ULONG STDMETHODCALLTYPE countRelease(HandDeclared* self) { return ULONG(++self->releases); }
constexpr HandDeclaredSlots kHandDeclaredSlots{noInterface, countAddRef, countRelease};

// Each way an owner can end gives one release per reference it holds, through whichever table
// the interface has; only sharing takes a reference of its own.
template <typename Interface>
void expectOneReleasePerReference(Interface& object) {
  struct Case {
    const char* what;
    int addRefs;
    int references;
    void (*use)(Interface&);
  };
  // In the "moved over" case, Release is expected twice: once when the assignment drops kept's
  // earlier reference, and once when kept goes out of scope.
  const Case cases[] = {
      {"end of scope", 0, 1, [](Interface& o) { ComOwner<Interface> owner(&o); }},
      {"reset, then end of scope", 0, 1,
       [](Interface& o) {
         ComOwner<Interface> owner(&o);
         owner.reset();
         EXPECT_FALSE(owner);
       }},
      {"moved into another owner", 0, 1,
       [](Interface& o) {
         ComOwner<Interface> first(&o);
         ComOwner<Interface> second(std::move(first));
         EXPECT_FALSE(first);
         EXPECT_EQ(second.get(), &o);
       }},
      {"moved over an owner that held it already", 0, 2,
       [](Interface& o) {
         ComOwner<Interface> kept(&o);
         kept = ComOwner<Interface>(&o);
         EXPECT_EQ(o.releases, 1) << "the overwritten reference goes at once";
       }},
      {"filled through out()", 0, 1,
       [](Interface& o) {
         ComOwner<Interface> owner;
         *owner.out() = &o;
       }},
      {"shared while the lender keeps its own", 1, 1,
       [](Interface& o) {
         ComOwner<Interface> owner = ComOwner<Interface>::share(&o);
         EXPECT_EQ(owner.get(), &o);
       }},
      {"nothing shared", 0, 0, [](Interface&) { EXPECT_FALSE(ComOwner<Interface>::share(nullptr)); }},
  };
  // The counters are reset before every case, so each case's expected numbers stand alone.
  for (const Case& c : cases) {
    object.addRefs = 0;
    object.releases = 0;
    c.use(object);
    EXPECT_EQ(object.addRefs, c.addRefs) << c.what;
    EXPECT_EQ(object.releases, c.references) << c.what;
  }
}

TEST(ComOwnerTest, ReleasesEachReferenceOnce) {
  CountedUnknown fromHeaders;
  expectOneReleasePerReference(fromHeaders);
  // Aggregate initialisation sets the table pointer and leaves both counters at zero.
  HandDeclared byHand{&kHandDeclaredSlots};
  expectOneReleasePerReference(byHand);
}

}  // namespace
}  // namespace tolzeb::ui
