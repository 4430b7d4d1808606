#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CDocumentBase;
class CFrameBase;
class CViewBase;

// Binds the document, frame and view a program's single document is made of. The
// creators make fresh objects; the application calls them once, at the first
// File New, and reuses the objects afterwards.
struct CSingleDocTemplate {
    std::uint32_t resourceId;
    std::function<std::unique_ptr<CDocumentBase>()> createDocument;
    std::function<std::unique_ptr<CFrameBase>()> createFrame;
    // The view is handed to the frame, which owns it from then on.
    std::function<std::unique_ptr<CViewBase>()> createView;
};
