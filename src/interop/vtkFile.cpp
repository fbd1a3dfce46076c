#include "interop/vtkFile.h"

#include "interop/markupEscape.h"

#include <bit>
#include <stdexcept>

namespace {

template <typename Unsigned>
void appendLittleEndian(std::vector<unsigned char>& bytes, Unsigned value) {
    for (std::size_t k = 0; k < sizeof(Unsigned); ++k) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * k)));
    }
}

void appendValue(std::vector<unsigned char>& bytes, float value) {
    appendLittleEndian(bytes, std::bit_cast<std::uint32_t>(value));
}
void appendValue(std::vector<unsigned char>& bytes, std::int32_t value) {
    appendLittleEndian(bytes, std::bit_cast<std::uint32_t>(value));
}
void appendValue(std::vector<unsigned char>& bytes, std::int64_t value) {
    appendLittleEndian(bytes, std::bit_cast<std::uint64_t>(value));
}
void appendValue(std::vector<unsigned char>& bytes, double value) {
    appendLittleEndian(bytes, std::bit_cast<std::uint64_t>(value));
}

const char* typeName(const std::vector<float>&) {
    return "Float32";
}
const char* typeName(const std::vector<std::int32_t>&) {
    return "Int32";
}
const char* typeName(const std::vector<std::int64_t>&) {
    return "Int64";
}
const char* typeName(const std::vector<double>&) {
    return "Float64";
}

// One <DataArray> element at the given indentation.
template <typename T>
std::string dataArray(const std::string& indent, const std::string& name, int components,
                      const std::vector<T>& values, const std::string& tuples = "") {
    std::vector<unsigned char> bytes;
    bytes.reserve(8 + values.size() * sizeof(T));
    appendLittleEndian(bytes, static_cast<std::uint64_t>(values.size() * sizeof(T)));
    for (T value : values) {
        appendValue(bytes, value);
    }
    std::string xml = indent + "<DataArray type=\"" + typeName(values) + "\"";
    if (!name.empty()) {
        xml += " Name=\"" + markupEscaped(name) + "\"";
    }
    xml += " NumberOfComponents=\"" + std::to_string(components) + "\"" + tuples +
           " format=\"binary\">\n";
    xml += indent + "  " + base64(bytes) + "\n";
    xml += indent + "</DataArray>\n";
    return xml;
}

// A string array: the strings one after the other, each ended by a NUL.
std::string dataArray(const std::string& indent, const std::string& name, int,
                      const std::vector<std::string>& values, const std::string& tuples = "") {
    std::vector<unsigned char> text;
    for (const std::string& value : values) {
        if (value.find('\0') != std::string::npos) {
            throw std::invalid_argument("VTK string array " + name + " holds a NUL character");
        }
        text.insert(text.end(), value.begin(), value.end());
        text.push_back(0);
    }
    std::vector<unsigned char> bytes;
    appendLittleEndian(bytes, static_cast<std::uint64_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return indent + "<Array type=\"String\" Name=\"" + markupEscaped(name) + "\"" + tuples +
           " format=\"binary\">\n" + indent + "  " + base64(bytes) + "\n" + indent + "</Array>\n";
}

std::string checkedArray(const VtkArray& array, std::size_t count, const std::string& indent,
                         bool field) {
    if (array.components < 1) {
        throw std::invalid_argument("VTK array " + array.name + " has no components");
    }
    std::string xml;
    std::visit(
        [&](const auto& values) {
            const auto components = static_cast<std::size_t>(array.components);
            const std::size_t entries = field ? values.size() / components : count;
            if (values.size() != entries * components) {
                throw std::invalid_argument("VTK array " + array.name + " holds " +
                                            std::to_string(values.size()) + " values for " +
                                            std::to_string(entries) + " entries");
            }
            const std::string tuples =
                field ? " NumberOfTuples=\"" + std::to_string(entries) + "\"" : std::string();
            xml = dataArray(indent, array.name, array.components, values, tuples);
        },
        array.values);
    return xml;
}

std::string attributes(const std::string& element, const std::vector<VtkArray>& arrays,
                       std::size_t count, const std::string& scalars, const std::string& vectors) {
    std::string xml = "      <" + element;
    if (!scalars.empty()) {
        xml += " Scalars=\"" + markupEscaped(scalars) + "\"";
    }
    if (!vectors.empty()) {
        xml += " Vectors=\"" + markupEscaped(vectors) + "\"";
    }
    xml += ">\n";
    for (const VtkArray& array : arrays) {
        xml += checkedArray(array, count, "        ", false);
    }
    return xml + "      </" + element + ">\n";
}

std::string cells(const std::string& element, const VtkCells& cells, std::size_t pointCount) {
    if (cells.size() == 0) {
        return {};
    }
    std::int64_t previous = 0;
    for (std::int64_t offset : cells.offsets) {
        if (offset < previous) {
            throw std::invalid_argument("VTK cell offsets must not decrease");
        }
        previous = offset;
    }
    if (static_cast<std::size_t>(previous) != cells.connectivity.size()) {
        throw std::invalid_argument("VTK cell offsets do not end at the connectivity's end");
    }
    for (std::int64_t id : cells.connectivity) {
        if (id < 0 || static_cast<std::size_t>(id) >= pointCount) {
            throw std::invalid_argument("VTK cell names point " + std::to_string(id) + " of " +
                                        std::to_string(pointCount));
        }
    }
    return "      <" + element + ">\n" +
           dataArray("        ", "connectivity", 1, cells.connectivity) +
           dataArray("        ", "offsets", 1, cells.offsets) + "      </" + element + ">\n";
}

constexpr const char* header = "<?xml version=\"1.0\"?>\n";

} // namespace

void VtkCells::add(std::span<const std::int64_t> pointIds) {
    connectivity.insert(connectivity.end(), pointIds.begin(), pointIds.end());
    offsets.push_back(static_cast<std::int64_t>(connectivity.size()));
}

std::string polyDataXml(const VtkPolyData& data) {
    if (data.points.size() % 3 != 0) {
        throw std::invalid_argument("VTK points need three coordinates each");
    }
    const std::size_t pointCount = data.pointCount();
    std::string xml = header;
    xml += "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
           "header_type=\"UInt64\">\n";
    xml += "  <PolyData>\n";
    if (!data.fieldData.empty()) {
        xml += "    <FieldData>\n";
        for (const VtkArray& array : data.fieldData) {
            xml += checkedArray(array, 0, "      ", true);
        }
        xml += "    </FieldData>\n";
    }
    xml += "    <Piece NumberOfPoints=\"" + std::to_string(pointCount) + "\" NumberOfVerts=\"" +
           std::to_string(data.verts.size()) + "\" NumberOfLines=\"" +
           std::to_string(data.lines.size()) + "\" NumberOfStrips=\"0\" NumberOfPolys=\"" +
           std::to_string(data.polys.size()) + "\">\n";
    xml +=
        attributes("PointData", data.pointData, pointCount, data.activeScalars, data.activeVectors);
    xml += attributes("CellData", data.cellData, data.cellCount(), data.activeCellScalars, "");
    xml +=
        "      <Points>\n" + dataArray("        ", "Points", 3, data.points) + "      </Points>\n";
    xml += cells("Verts", data.verts, pointCount);
    xml += cells("Lines", data.lines, pointCount);
    xml += cells("Polys", data.polys, pointCount);
    xml += "    </Piece>\n";
    xml += "  </PolyData>\n";
    xml += "</VTKFile>\n";
    return xml;
}

std::string collectionXml(const std::vector<VtkCollectionEntry>& entries) {
    std::string xml = header;
    xml += "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
    xml += "  <Collection>\n";
    for (const VtkCollectionEntry& entry : entries) {
        xml += "    <DataSet timestep=\"" + std::to_string(entry.timestep) +
               "\" group=\"\" part=\"" + std::to_string(entry.part) + "\" name=\"" +
               markupEscaped(entry.name) + "\" file=\"" + markupEscaped(entry.file) + "\"/>\n";
    }
    xml += "  </Collection>\n";
    xml += "</VTKFile>\n";
    return xml;
}

std::string base64(std::span<const unsigned char> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t k = 0;
    for (; k + 3 <= bytes.size(); k += 3) {
        const unsigned triple =
            (unsigned{bytes[k]} << 16) | (unsigned{bytes[k + 1]} << 8) | unsigned{bytes[k + 2]};
        out += alphabet[(triple >> 18) & 63];
        out += alphabet[(triple >> 12) & 63];
        out += alphabet[(triple >> 6) & 63];
        out += alphabet[triple & 63];
    }
    const std::size_t rest = bytes.size() - k;
    if (rest > 0) {
        const unsigned first = unsigned{bytes[k]} << 16;
        const unsigned second = rest == 2 ? unsigned{bytes[k + 1]} << 8 : 0u;
        const unsigned triple = first | second;
        out += alphabet[(triple >> 18) & 63];
        out += alphabet[(triple >> 12) & 63];
        out += rest == 2 ? alphabet[(triple >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}
