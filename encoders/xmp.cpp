#include "encoders/xmp.h"

namespace velmoran::encoders {

std::string creatorToolXmp(const std::string& software) {
    std::string text;
    for (char c : software) text += (c == '<' || c == '>' || c == '&' || c == '"') ? '_' : c;
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"" +
           text + "\"/></rdf:RDF></x:xmpmeta>";
}

}  // namespace velmoran::encoders
