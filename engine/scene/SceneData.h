// Scene data: building objects from JSON scenes and templates.
//
// A scene file:  {"objects": [ entry, ... ]}
// An entry:      {"id": "car", "name": "Car", "tag": "Player", "layer": "Default",
//                 "shown": true, "keep": false, "parent": "@id",
//                 "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//                 "components": [{"type": "Vehicle", "enabled": true, "speed": 5}, ...],
//                 "children": [ entry, ... ]}
// A placement:   {"template": "Car", "id": "m1", "position": ..., ...,
//                 "set": {"Vehicle": {"speed": 3}, "body/MeshRenderer": {...}}}
// A template file (assets/templates/Name.json): {"object": entry}. Inside a placement the
// template's ids become "m1.<id>" and its root takes the placement's id.
// References: "@id", "@id/Type", "template:Name" (a template's prototype, for cloning).
// A scene is built whole or not at all: any error leaves nothing behind and names the
// file, the object and the field.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Registry.h"

namespace Engine {

struct BuildResult {
    bool ok = false;
    std::string error;
    std::vector<Object*> roots;  // dormant until activated
};

class SceneData {
public:
    // Parses JSON text; the error names the file, line and column. Nesting beyond
    // MaxJsonNesting (engine/core/JsonText.h) and numbers beyond a double are refused.
    static bool Parse(const std::string& text, const std::string& file, Json& out, std::string& error);
    static bool ParseFile(const std::string& path, Json& out, std::string& error);
    // Builds a parsed scene as dormant objects.
    static BuildResult Build(const Json& scene, const std::string& file);
    // The prototype of a template (built once, never in play), or null with an error.
    static Object* Template(const std::string& name, std::string& error);
    static void ClearTemplates();
    // The templates built so far: name and prototype.
    static std::vector<std::pair<std::string, Object*>> Templates();
    // The file of a template, under the asset folder.
    static std::string TemplatePath(const std::string& name);
};

}  // namespace Engine
