/*
 * Checks how objects are made from a "unit.class" string and how a cast that does not fit is
 * reported. A class has to go through RegisterRttiClass before a create call can find it, so the
 * tests that expect an object register its class first. The cast tests set a base, its descendant
 * and an unrelated class against each other, and the component test adds an owner.
 */
#include "engine/URttiUtil.h"

#include "core/ULog.h"

#include <gtest/gtest.h>

namespace {

class TRttiBase : public TObject {
    SL2_CLASS(TRttiBase)
};
class TRttiDerived : public TRttiBase {
    SL2_CLASS(TRttiDerived)
};
class TRttiOther : public TObject {
    SL2_CLASS(TRttiOther)
};
class TRttiComp : public TComponent {
    SL2_CLASS(TRttiComp)
    using TComponent::TComponent;
};

class TCaptureLog : public TLogAppender {
public:
    void Append(const std::string& text) override { Lines.push_back(text); }
    std::vector<std::string> Lines;
};

TEST(RttiUtil, QualifiedNamesFollowTheUnitNamingRule) {
    EXPECT_EQ(TRttiUtil::QualifiedName("ExcelSourceOptions"), "UExcelSourceOptions.TExcelSourceOptions");
    EXPECT_EQ(TRttiUtil::QualifiedClassName("TTableDestOptions"), "UTableDestOptions.TTableDestOptions");
}

TEST(RttiUtil, CreatesRegisteredClassesByQualifiedName) {
    TRttiUtil::RegisterRttiClass<TRttiDerived>();
    // The unit half comes from the class name, not from where the class is declared: TRttiDerived
    // lives in this test, yet is found under URttiDerived.
    auto obj = TRttiUtil::CreateByClassName("URttiDerived.TRttiDerived");
    ASSERT_TRUE(obj);
    EXPECT_STREQ(obj->ClassName(), "TRttiDerived");
    // Held as TObject, cast to a base: the object itself.
    auto base = CreateAndCast<TRttiBase>("URttiDerived.TRttiDerived");
    EXPECT_STREQ(base->ClassName(), "TRttiDerived");
}

TEST(RttiUtil, UnknownNameIsLoggedAndRaised) {
    TCaptureLog capture;
    capture.Level = LOG_ERROR;
    TLog::GetGlobalLogger()->AddAppender(&capture);
    try {
        TRttiUtil::CreateByClassName("UNothing.TNothing");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: UNothing.TNothing");
    }
    // The logger holds the address of a local, so it is taken out before the capture goes out of
    // scope. It also has to come before the ASSERT below, which leaves the test at once when it
    // fails.
    TLog::GetGlobalLogger()->RemoveAppender(&capture);
    ASSERT_EQ(capture.Lines.size(), 1u);
    EXPECT_NE(capture.Lines[0].find("Can not find class type: UNothing.TNothing"), std::string::npos);
}

TEST(RttiUtil, CheckedCastErrorsNameHeldTargetAndRealClass) {
    TRttiOther other;
    TRttiDerived derived;
    struct Case {
        const char* name;
        TObject* obj;
        // Only text for the message: the first two rows pass the same object, and just the name
        // after "Cast Error:" changes.
        const char* heldAs;
        const char* expected; // nullptr = no error
    } cases[] = {
        {"wrong class held as TObject", &other, "TObject", "Cast Error: TObject to TRttiBase, Real type: TRttiOther"},
        {"held as a session part", &other, "TDataConvertModel",
         "Cast Error: TDataConvertModel to TRttiBase, Real type: TRttiOther"},
        {"descendant passes", &derived, "TObject", nullptr},
        {"none gives none", nullptr, "TObject", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            try {
                CheckedCast<TRttiBase>(c.obj, c.heldAs);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.expected);
            }
        } else {
            // One check serves both rows without an error: the descendant gives its own address as
            // the base, and null gives null.
            EXPECT_EQ(CheckedCast<TRttiBase>(c.obj, c.heldAs), dynamic_cast<TRttiBase*>(c.obj));
        }
    }
}

TEST(RttiUtil, FailedOwningCastFreesTheObject) {
    TRttiUtil::RegisterRttiClass<TRttiOther>();
    // ASan reports a leak if the object made by name is not freed with the exception.
    EXPECT_THROW(CreateAndCast<TRttiBase>("URttiOther.TRttiOther"), std::runtime_error);
}

TEST(RttiUtil, ComponentsAreMadeWithTheirOwner) {
    TRttiUtil::RegisterRttiClass<TRttiComp>();
    // Registered so that the refusal below comes from the class being no component; an unknown
    // name would raise the same exception type and hide the difference.
    TRttiUtil::RegisterRttiClass<TRttiOther>();
    TComponent owner;
    auto comp = TRttiUtil::CreateComponentByClassName("URttiComp.TRttiComp", &owner);
    EXPECT_EQ(comp->GetOwner(), &owner);
    EXPECT_THROW(TRttiUtil::CreateComponentByClassName("URttiOther.TRttiOther", &owner), std::runtime_error);
}

} // namespace
