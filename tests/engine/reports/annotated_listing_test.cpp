// The lines of the annotated-source listing (the whole listing, written from the source
// window, is checked in tests/engine/views/detail_model_test.cpp).
#include <gtest/gtest.h>

#include "engine/reports/annotated_listing.h"

TEST(AnnotatedListing, EachLineCarriesItsCountRightAlignedBeforeTheText) {
  EXPECT_EQ(annotatedListingLine("", "int x;"), "     |\tint x;");
  EXPECT_EQ(annotatedListingLine("10K+", "f();"), "10K+ |\tf();");
  EXPECT_EQ(annotatedListingLine("7", "100% of %s"), "   7 |\t100% of %s");
}
