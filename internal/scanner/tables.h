/*
 * Two constant tables that decide what scanDirectory reports. One pairs exact file names with the
 * function that turns a found path into section text; the other holds glob patterns. The exact
 * names are looked up one by one before the patterns are globbed together, so row order is also
 * section order in the output.
 */
#pragma once

// The files a directory analysis recognises, in the order they are looked for.

#include <array>
#include <string>
#include <string_view>

#include "internal/scanner/steps.h"

namespace calyra::scanner {

struct KnownFile {
  std::string_view name;
  std::string_view label;
  // Receives the joined path, and only once lookUp has found an entry there. It has no error
  // channel, so a read failure must come back as text.
  std::string (*expand)(const std::string& path);
};

// One pattern may match several files; each match gets its own section, with this label and its
// own base name.
struct KnownPattern {
  std::string_view pattern;
  std::string_view label;
};

// The size is written out: a count above the number of rows would still compile and leave a row
// with a null expand.
inline constexpr std::array<KnownFile, 15> knownFiles{{
    {"package.json", "Node.js package", expandPackageJSON},
    {"go.mod", "Go module", expandGoMod},
    {"Cargo.toml", "Rust crate", readFirstLines},
    {"pyproject.toml", "Python project", readFirstLines},
    {"requirements.txt", "Python requirements", readFirstLines},
    {"Gemfile", "Ruby Gemfile", readFirstLines},
    {"composer.json", "PHP Composer", readFirstLines},
    {"build.gradle", "Gradle build", readFirstLines},
    {"build.gradle.kts", "Gradle build (KTS)", readFirstLines},
    {"pom.xml", "Maven POM", readFirstLines},
    {"tauri.conf.json", "Tauri config", readFirstLines},
    {"Dockerfile", "Dockerfile", readFirstLines},
    {"docker-compose.yml", "Docker Compose", readFirstLines},
    {"docker-compose.yaml", "Docker Compose", readFirstLines},
    {"README.md", "README", readFirstLines},
}};

// Every match is shown through readFirstLines.
inline constexpr std::array<KnownPattern, 10> knownPatterns{{
    {"next.config.*", "Next.js config"},
    {"tsconfig.json", "TypeScript config"},
    {"vite.config.*", "Vite config"},
    {"tailwind.config.*", "Tailwind config (v3)"},
    {"postcss.config.*", "PostCSS config"},
    {"tailwind.css", "Tailwind CSS"},
    {"svelte.config.*", "SvelteKit config"},
    {"astro.config.*", "Astro config"},
    {"eslint.config.*", "ESLint config"},
    {".eslintrc*", "ESLint config"},
}};

}  // namespace calyra::scanner
