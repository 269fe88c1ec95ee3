/*
 * Compares two parameters or two whole functions through gtest expectations, tagging each failure
 * with the caller's label. ExpectSameFunction checks the header fields first, then walks both
 * parameter lists and hands each pair to ExpectSameParam. Pairs are matched by position, so the
 * order of parameters and options counts as much as their content.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "catalog/CuecpFunction.h"

namespace CUECP {

inline void ExpectSameParam(const CuecpParam& a, const CuecpParam& b, const std::string& label) {
    const std::string where = label + " " + a.GetName();
    EXPECT_EQ(a.GetName(), b.GetName()) << where;
    EXPECT_EQ(a.GetType(), b.GetType()) << where;
    EXPECT_EQ(a.GetMinLength(), b.GetMinLength()) << where;
    EXPECT_EQ(a.GetMaxLength(), b.GetMaxLength()) << where;
    EXPECT_EQ(a.HasLeadingLengthByte(), b.HasLeadingLengthByte()) << where;
    EXPECT_EQ(a.GetRange(), b.GetRange()) << where;
    EXPECT_EQ(a.HasValue(), b.HasValue()) << where;
    // Bytes still stored in a parameter without a value are not compared.
    if (a.HasValue()) {
        EXPECT_EQ(a.GetValue(), b.GetValue()) << where;
    }
    // A differing count ends only this helper, since the loop indexes both lists by a's count; the
    // caller carries on.
    ASSERT_EQ(a.GetOptions().Count(), b.GetOptions().Count()) << where;
    for (int32_t i = 0; i < a.GetOptions().Count(); ++i) {
        EXPECT_EQ(a.GetOptions().GetAt(i)->GetName(), b.GetOptions().GetAt(i)->GetName()) << where;
        EXPECT_EQ(a.GetOptions().GetAt(i)->GetValue(), b.GetOptions().GetAt(i)->GetValue()) << where;
    }
}

inline void ExpectSameFunction(const CuecpFunction& a, const CuecpFunction& b, const std::string& label,
                               bool compare_mec = true) {
    // Pass false when the two functions are meant to differ in their MEC.
    if (compare_mec) {
        EXPECT_EQ(a.GetMec(), b.GetMec()) << label;
    }
    EXPECT_EQ(a.GetType(), b.GetType()) << label;
    EXPECT_EQ(a.GetReturnOffset(), b.GetReturnOffset()) << label;
    EXPECT_EQ(a.IsDeviceSpecific(), b.IsDeviceSpecific()) << label;
    EXPECT_EQ(a.GetUecpAddress(), b.GetUecpAddress()) << label;
    for (const bool out : {true, false}) {
        const ParamList& la = out ? a.GetOutParams() : a.GetRetParams();
        const ParamList& lb = out ? b.GetOutParams() : b.GetRetParams();
        ASSERT_EQ(la.Count(), lb.Count()) << label;
        for (int32_t i = 0; i < la.Count(); ++i) {
            ExpectSameParam(*la.GetAt(i), *lb.GetAt(i), label);
        }
    }
}

}  // namespace CUECP
