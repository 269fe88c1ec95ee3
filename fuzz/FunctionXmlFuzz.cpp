// Catalog XML as read from a file: XmlNode::Parse, then a function read from the tree. A
// function that reads must write itself back as XML that reads again.
#include <cstdlib>

#include "catalog/CuecpFunction.h"
#include "catalog/xml/XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlNode node;
    if (!node.Parse(text)) {
        return 0;
    }
    (void)node.ToText();
    CUECP::CuecpFunction function;
    if (!function.FromXml(&node)) {
        // The element may sit one level down, as in a catalog document.
        for (int32_t i = 0; i < node.GetChildCount(); ++i) {
            CUECP::CuecpFunction child;
            (void)child.FromXml(node.GetChild(i));
        }
        return 0;
    }
    const std::unique_ptr<XmlNode> written = function.ToXml();
    CUECP::CuecpFunction reread;
    if (written == nullptr || !reread.FromXml(written.get())) {
        std::abort();
    }
    (void)function.GetName();
    return 0;
}
