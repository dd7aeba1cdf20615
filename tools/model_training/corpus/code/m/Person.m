#import <Foundation/Foundation.h>

@interface Person : NSObject
@property (nonatomic, copy) NSString *name;
@property (nonatomic, assign) NSInteger age;
- (instancetype)initWithName:(NSString *)name age:(NSInteger)age;
- (BOOL)isAdult;
@end

@implementation Person

- (instancetype)initWithName:(NSString *)name age:(NSInteger)age {
    self = [super init];
    if (self) {
        _name = [name copy];
        _age = age;
    }
    return self;
}

- (BOOL)isAdult {
    return self.age >= 18;
}

- (NSString *)description {
    return [NSString stringWithFormat:@"<Person %@ (%ld)>", self.name, (long)self.age];
}

@end

int main(int argc, const char *argv[]) {
    @autoreleasepool {
        Person *p = [[Person alloc] initWithName:@"Ada" age:36];
        NSArray *people = @[p];
        NSDictionary *index = @{@"first": p};
        for (Person *person in people) {
            NSLog(@"%@ adult=%d", person, [person isAdult]);
        }
        dispatch_async(dispatch_get_main_queue(), ^{
            NSLog(@"%@", index[@"first"]);
        });
    }
    return 0;
}
