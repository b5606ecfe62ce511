// One opened Word package (an Open Packaging Conventions archive): its parts, their
// relationships, and new versions with parts replaced. A package never changes; a
// replacement makes the next version, and a version without replacements writes back
// the very bytes it was opened from.
import { parsePartXml } from './package_xml';
import { partKey, readZipDirectory, writeZip, type PartDirectory, type ZipEntry } from './zip';

const LEAVES_PACKAGE = 'A Word relationship leaves the document package';
const NOT_WORD = 'This is not a Word document';
const MISSING_PART = 'Missing Word document part: ';
const DEFAULT_MAIN_PART = 'word/document.xml';

export interface PartRelationship {
  readonly id: string | null;
  /** The last segment of the relationship type, so transitional and strict types compare equal. */
  readonly type: string;
  /** The part name it resolves to, or for an external relationship the target as written. */
  readonly target: string;
  readonly external: boolean;
}

interface ReplacedPart {
  readonly name: string;
  readonly data: Uint8Array;
}

interface PackageVersion {
  readonly directory: PartDirectory;
  readonly overrides: ReadonlyMap<string, ReplacedPart>;
}

/** The part name `target` points at from `source` ("" for the package itself). */
export function resolvePackageTarget(source: string, target: string): string {
  const folders = target.startsWith('/') ? [] : source.split('/').slice(0, -1);
  for (const segment of target.split('/')) {
    if (segment === '..') {
      if (folders.length === 0) throw new Error(LEAVES_PACKAGE);
      folders.pop();
    } else if (segment !== '' && segment !== '.') {
      folders.push(segment);
    }
  }
  return folders.join('/');
}

/** Where the relationships of `source` are kept. */
export function relationshipsPartName(source: string): string {
  const file = source.lastIndexOf('/') + 1;
  return `${source.slice(0, file)}_rels/${source.slice(file)}.rels`;
}

/** The relationships that `rels`, the parsed relationships part of `source`, lists. */
export function relationshipsIn(rels: XMLDocument, source: string): PartRelationship[] {
  return Array.from(rels.documentElement.children)
    .filter((element) => element.localName === 'Relationship')
    .map((element) => {
      const type = element.getAttribute('Type') ?? '';
      const target = element.getAttribute('Target') ?? '';
      const external = element.getAttribute('TargetMode') === 'External';
      return {
        id: element.getAttribute('Id'),
        type: type.slice(type.lastIndexOf('/') + 1),
        target: external ? target : resolvePackageTarget(source, target),
        external,
      };
    });
}

export class WordPackage {
  readonly #bytes: Uint8Array;
  readonly #directory: PartDirectory;
  readonly #overrides: ReadonlyMap<string, ReplacedPart>;

  /** Opens `bytes`; `version` is only for `withPart`, which shares the directory of the same bytes. */
  constructor(bytes: Uint8Array, version?: PackageVersion) {
    this.#bytes = bytes;
    this.#directory = version?.directory ?? readZipDirectory(bytes);
    this.#overrides = version?.overrides ?? new Map();
  }

  /** The opened parts in archive order, then the added ones in the order they were added. */
  get partNames(): readonly string[] {
    const names = [...this.#directory].map(([key, reader]) => this.#overrides.get(key)?.name ?? reader.partName);
    for (const [key, part] of this.#overrides) if (!this.#directory.has(key)) names.push(part.name);
    return names;
  }

  has(name: string): boolean {
    const key = partKey(name);
    return this.#overrides.has(key) || this.#directory.has(key);
  }

  get(name: string): (() => Promise<Uint8Array>) | undefined {
    return this.has(name) ? () => this.readPart(name) : undefined;
  }

  /** A fresh copy of the part's bytes, which the caller may change. */
  async readPart(name: string): Promise<Uint8Array> {
    const key = partKey(name);
    const replaced = this.#overrides.get(key);
    if (replaced) return replaced.data.slice();
    const reader = this.#directory.get(key);
    if (!reader) throw new Error(MISSING_PART + name);
    return reader();
  }

  /** The bytes the part comes to, known before it is expanded; undefined when there is no such part. */
  sizeOf(name: string): number | undefined {
    const key = partKey(name);
    return this.#overrides.get(key)?.data.length ?? this.#directory.get(key)?.expandedSize;
  }

  async text(name: string): Promise<string> {
    return new TextDecoder().decode(await this.readPart(name));
  }

  async xml(name: string): Promise<XMLDocument> {
    return parsePartXml(await this.text(name));
  }

  /** The relationships of `source`, or of the package itself when it is "". */
  async relationships(source = ''): Promise<PartRelationship[]> {
    const partName = relationshipsPartName(source);
    if (!this.has(partName)) return [];
    return relationshipsIn(await this.xml(partName), source);
  }

  async mainPart(): Promise<string> {
    const office = (await this.relationships()).find((rel) => rel.type === 'officeDocument' && !rel.external);
    const name = office?.target ?? DEFAULT_MAIN_PART;
    if (!this.has(name)) throw new Error(NOT_WORD);
    return name;
  }

  /** The next version of the package, with the part `name` holding `data` (text as UTF-8). */
  withPart(name: string, data: string | Uint8Array): WordPackage {
    const key = partKey(name);
    const overrides = new Map(this.#overrides);
    overrides.set(key, {
      name: this.#directory.get(key)?.partName ?? name,
      data: typeof data === 'string' ? new TextEncoder().encode(data) : data.slice(),
    });
    return new WordPackage(this.#bytes, { directory: this.#directory, overrides });
  }

  /** The opened bytes when nothing was replaced; otherwise a new archive, every part deflated. */
  async toBytes(): Promise<Uint8Array> {
    if (this.#overrides.size === 0) return this.#bytes.slice();
    const entries: ZipEntry[] = [];
    for (const name of this.partNames) entries.push({ name, data: await this.readPart(name) });
    return writeZip(entries);
  }
}
