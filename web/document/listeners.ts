// Listeners to named kinds of news, told in the order they were added; adding
// one answers its removal, so whoever listens can stop without a handle on
// anything else. News that carries something (a refusal's message) hands it
// to every listener.

export type Removal = () => void;

export class Listeners<Event extends string, News = void> {
  private readonly lists = new Map<Event, { listener: (news: News) => void }[]>();

  on(event: Event, listener: (news: News) => void): Removal {
    let list = this.lists.get(event);
    if (!list) {
      list = [];
      this.lists.set(event, list);
    }
    // An entry of its own: adding the same function twice needs two removals.
    const entry = { listener };
    list.push(entry);
    return () => {
      const current = this.lists.get(event);
      const at = current?.indexOf(entry) ?? -1;
      if (current && at >= 0) current.splice(at, 1);
    };
  }

  /** A listener added or removed while these run takes effect from the next time. */
  emit(event: Event, news: News): void {
    const list = this.lists.get(event);
    if (!list) return;
    for (const { listener } of [...list]) listener(news);
  }
}
