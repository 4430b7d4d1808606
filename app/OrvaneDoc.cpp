/*
 * Hands New straight to the base document and returns its result.
 */
#include "app/OrvaneDoc.h"

bool COrvaneDoc::OnNewDocument() {
    return CDocumentBase::OnNewDocument();
}
