// Relationships of one part as the import reads them: by id, later duplicates
// winning, and internal targets resolved without ever failing.
import { relationshipsPartName, type WordPackage } from '../package/word_package';
import { attributeByLocalName, childElements, parseWordXml } from './word_xml';

export interface ImportRelationship {
  readonly type: string;
  /** External: as written; internal: the resolved part name in lower case. */
  readonly target: string;
  readonly external: boolean;
}

export type RelationshipMap = ReadonlyMap<string, ImportRelationship>;

/** The part `target` names from `source`; steps above the root are dropped, not refused. */
export function resolveRelationshipTarget(source: string, target: string): string {
  if (target.startsWith('/')) return target.slice(1).toLowerCase();
  const folders = source.split('/').slice(0, -1);
  for (const segment of target.split('/')) {
    if (segment === '..') folders.pop();
    else if (segment !== '.') folders.push(segment);
  }
  return folders.join('/').toLowerCase();
}

/** `parsed` is the relationships part of `source` when the opening already parsed it. */
export async function readRelationshipMap(
  pkg: WordPackage,
  source: string,
  parsed?: Promise<XMLDocument>,
): Promise<RelationshipMap> {
  const partName = relationshipsPartName(source);
  const map = new Map<string, ImportRelationship>();
  if (!pkg.has(partName)) return map;
  const root = parsed ? (await parsed).documentElement : parseWordXml(await pkg.text(partName));
  for (const element of childElements(root, 'Relationship')) {
    const id = attributeByLocalName(element, 'Id');
    if (id === null) continue;
    const type = attributeByLocalName(element, 'Type') ?? '';
    const target = attributeByLocalName(element, 'Target') ?? '';
    const external = attributeByLocalName(element, 'TargetMode') === 'External';
    map.set(id, {
      type: type.slice(type.lastIndexOf('/') + 1),
      target: external ? target : resolveRelationshipTarget(source, target),
      external,
    });
  }
  return map;
}

/** The target of the first internal relationship of that type. */
export function targetOfType(rels: RelationshipMap, type: string): string | null {
  for (const rel of rels.values()) if (rel.type === type && !rel.external) return rel.target;
  return null;
}
