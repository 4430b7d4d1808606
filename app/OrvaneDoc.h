#pragma once

#include "framework/DocumentBase.h"

// The document holds nothing: the volume lives in the renderer. It only carries the
// title and path of the volume on screen.
class COrvaneDoc : public CDocumentBase {
public:
    bool OnNewDocument() override;
};
